# The Windows archive (included by cmake/Packaging.cmake): the statically
# linked programs, the licence and a short readme in one folder, with Windows
# line ends. Nothing needs installing, so a zip is the package.
set(data ${CMAKE_BINARY_DIR}/package-data)
if(TARGET quilvane-cli)
  set(QUILVANE_README_CLI "
quilvane-cli.exe runs the same benchmark without a window, from a command
prompt or a script; \"quilvane-cli.exe --help\" lists its commands.
")
else()
  set(QUILVANE_README_CLI "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt ${data}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${data}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

foreach(program quilvane quilvane-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
install(FILES ${data}/README.txt ${data}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
include(CPack)
