# quilvane_windows_resources(<target>): compiles the icons (drawn by
# make_icons.py into the build tree) and the application manifest into the
# executable with windres.
function(quilvane_windows_resources target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(QUILVANE_LARGE_ICON ${out}/quilvane_107.ico)
  set(QUILVANE_SMALL_ICON ${out}/quilvane_108.ico)
  set(QUILVANE_MANIFEST ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quilvane.manifest)
  add_custom_command(
    OUTPUT ${QUILVANE_LARGE_ICON} ${QUILVANE_SMALL_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/make_icons.py
            ${QUILVANE_LARGE_ICON} ${QUILVANE_SMALL_ICON}
    DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/make_icons.py
    COMMENT "Drawing the application icons"
    VERBATIM)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/quilvane.rc.in ${out}/quilvane.rc @ONLY)
  set_source_files_properties(${out}/quilvane.rc PROPERTIES OBJECT_DEPENDS
    "${QUILVANE_LARGE_ICON};${QUILVANE_SMALL_ICON};${QUILVANE_MANIFEST}")
  target_sources(${target} PRIVATE ${out}/quilvane.rc)
endfunction()
