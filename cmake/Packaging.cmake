# Packages of a build (cmake --build <build> --target package), in <build>/packages/:
#   Linux    quilvane_<version>_amd64.deb              the window, quilvane-cli, the
#                                                      desktop entry, icons, AppStream
#                                                      metainfo, manual pages
#            quilvane-leaderboard_<version>_amd64.deb  the service, its manual page and a
#                                                      systemd unit installed disabled
#   Windows  quilvane-<version>-windows-x64.zip        quilvane.exe, quilvane-cli.exe,
#                                                      the licence and a readme
# <version> is the program version (version/). cpack reads it from the build's
# quilvane-version.txt when it runs, so a package always names the version its
# programs print. The same install rules serve `cmake --install`.
set(QUILVANE_APP_ID org.quilvane.Quilvane)
set(QUILVANE_PACKAGE_MAINTAINER "The Quilvane authors <maintainers@quilvane.invalid>" CACHE STRING
    "Maintainer named in the Debian packages")

set(CPACK_PACKAGE_NAME quilvane)
set(CPACK_PACKAGE_VENDOR "The Quilvane authors")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackProject.cmake.in
               ${CMAKE_BINARY_DIR}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProject.cmake)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackageWindows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/PackageDebian.cmake)
endif()
