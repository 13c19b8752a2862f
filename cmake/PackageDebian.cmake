# The two Debian packages (included by cmake/Packaging.cmake). Their
# dependencies are computed by dpkg-shlibdeps from the programs' libraries.
find_package(Python3 COMPONENTS Interpreter)
find_program(QUILVANE_GZIP gzip)
if(NOT Python3_Interpreter_FOUND OR NOT QUILVANE_GZIP)
  message(STATUS "Debian packages left out: they need python3 (icons) and gzip")
  return()
endif()
# A cross-build's packages are of its target's Debian architecture (arm64 for
# aarch64-linux-gnu), not the building machine's. dpkg-shlibdeps reads the programs'
# architecture from their ELF headers and finds their libraries in its multiarch folder.
if(CMAKE_CROSSCOMPILING)
  execute_process(
    COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE quilvane_debian_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE quilvane_debian_arch_result)
  if(NOT quilvane_debian_arch_result EQUAL 0 OR NOT quilvane_debian_arch)
    message(STATUS "Debian packages left out: dpkg-architecture (dpkg-dev) names no Debian "
                   "architecture for ${CMAKE_LIBRARY_ARCHITECTURE}")
    return()
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${quilvane_debian_arch})
endif()

set(data ${CMAKE_BINARY_DIR}/package-data)
set(sources ${PROJECT_SOURCE_DIR}/packaging)
set(QUILVANE_BASE_VERSION ${PROJECT_VERSION})

# Icons at the hicolor theme's sizes, from the artwork of the Windows icons.
set(icon_stamp ${data}/icons/hicolor/256x256/apps/${QUILVANE_APP_ID}.png)
add_custom_command(
  OUTPUT ${icon_stamp}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/app/resources/make_icons.py
          --hicolor ${data}/icons/hicolor ${QUILVANE_APP_ID}
  DEPENDS ${PROJECT_SOURCE_DIR}/app/resources/make_icons.py
  COMMENT "Drawing the desktop icons"
  VERBATIM)

# Manual pages, compressed.
set(manual_pages quilvane.1 quilvane-cli.1 quilvane-leaderboard.8)
set(compressed_pages "")
foreach(page ${manual_pages})
  configure_file(${sources}/${page} ${data}/man/${page} @ONLY)
  add_custom_command(
    OUTPUT ${data}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${data}/man/${page} -DOUTPUT=${data}/man/${page}.gz
            -P ${CMAKE_CURRENT_LIST_DIR}/GzipFile.cmake
    DEPENDS ${data}/man/${page} ${CMAKE_CURRENT_LIST_DIR}/GzipFile.cmake
    VERBATIM)
  list(APPEND compressed_pages ${data}/man/${page}.gz)
endforeach()

# One changelog entry per package, for the version being built.
set(changelogs "")
foreach(package quilvane quilvane-leaderboard)
  add_custom_command(
    OUTPUT ${data}/${package}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${data}/${package}
    COMMAND ${CMAKE_COMMAND} -DVERSION_FILE=${QUILVANE_VERSION_FILE} -DPACKAGE=${package}
            "-DMAINTAINER=${QUILVANE_PACKAGE_MAINTAINER}" -DOUTPUT=${data}/${package}/changelog.gz
            -P ${CMAKE_CURRENT_LIST_DIR}/WriteDebianChangelog.cmake
    DEPENDS ${QUILVANE_VERSION_FILE} ${CMAKE_CURRENT_LIST_DIR}/WriteDebianChangelog.cmake
    VERBATIM)
  list(APPEND changelogs ${data}/${package}/changelog.gz)
endforeach()

add_custom_target(quilvane_package_data ALL DEPENDS ${icon_stamp} ${compressed_pages} ${changelogs})
add_dependencies(quilvane_package_data quilvane_version_stamp)

# quilvane: the window and the command line.
foreach(program quilvane quilvane-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin COMPONENT desktop)
  endif()
endforeach()
install(FILES ${sources}/${QUILVANE_APP_ID}.desktop DESTINATION share/applications
        COMPONENT desktop)
install(FILES ${sources}/${QUILVANE_APP_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT desktop)
install(DIRECTORY ${data}/icons/ DESTINATION share/icons COMPONENT desktop)
install(FILES ${data}/man/quilvane.1.gz ${data}/man/quilvane-cli.1.gz DESTINATION share/man/man1
        COMPONENT desktop)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/quilvane RENAME copyright
        COMPONENT desktop)
install(FILES ${data}/quilvane/changelog.gz DESTINATION share/doc/quilvane COMPONENT desktop)

# quilvane-leaderboard: the service, run by systemd once enabled.
if(TARGET quilvane-leaderboard)
  install(TARGETS quilvane-leaderboard RUNTIME DESTINATION sbin COMPONENT leaderboard)
endif()
install(FILES ${sources}/quilvane-leaderboard.service DESTINATION lib/systemd/system
        COMPONENT leaderboard)
install(FILES ${data}/man/quilvane-leaderboard.8.gz DESTINATION share/man/man8
        COMPONENT leaderboard)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/quilvane-leaderboard
        RENAME copyright COMPONENT leaderboard)
install(FILES ${data}/quilvane-leaderboard/changelog.gz DESTINATION share/doc/quilvane-leaderboard
        COMPONENT leaderboard)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop leaderboard)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quilvane)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
"CPU benchmark that path-traces a fixed scene
Quilvane renders a fixed scene of 480 spheres at 1920x1080 pixels with 128
samples per pixel, on one thread or on every logical processor, and turns the
render time into a score. The image is the same for any number of threads.
The window shows the image as it grows, the processor load, a description of
the machine, the history of finished runs and the leaderboard's rankings;
quilvane-cli runs the same benchmark without a window.")

set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_NAME quilvane-leaderboard)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_SECTION net)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_CONTROL_EXTRA
    ${sources}/leaderboard-scripts/postinst ${sources}/leaderboard-scripts/prerm
    ${sources}/leaderboard-scripts/postrm)
set(CPACK_COMPONENT_LEADERBOARD_DESCRIPTION
"leaderboard web service for the Quilvane CPU benchmark
The service that Quilvane submits its runs to and reads its rankings from:
it validates and stores submissions in SQLite or PostgreSQL, limits them per
client address and ranks processors by their average score, over HTTPS or
plain HTTP behind a reverse proxy. A systemd unit is installed disabled.")

include(CPack)
