# Pieces of the Windows cross-build that the host provides.
#
# nlohmann/json is header-only, but its host package points at /usr/include,
# which must not reach the cross compiler (glibc's headers would shadow
# mingw's). A folder holding only a link to the library's headers takes its
# place, published through a package file of the same name.
set(quilvane_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${quilvane_host_headers}/include)
if(NOT EXISTS ${quilvane_host_headers}/include/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${quilvane_host_headers}/include/nlohmann SYMBOLIC)
endif()
file(COPY /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake
     DESTINATION ${quilvane_host_headers}/nlohmann_json)
file(WRITE ${quilvane_host_headers}/nlohmann_json/nlohmann_jsonConfig.cmake
"if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${quilvane_host_headers}/include)
endif()
")
set(nlohmann_json_DIR ${quilvane_host_headers}/nlohmann_json CACHE PATH "" FORCE)

# xxHash is used header-only (XXH_INLINE_ALL): the host's header alone, linked in the
# same way, serves the cross compiler.
if(NOT EXISTS ${quilvane_host_headers}/xxhash/xxhash.h)
  file(MAKE_DIRECTORY ${quilvane_host_headers}/xxhash)
  file(CREATE_LINK /usr/include/xxhash.h ${quilvane_host_headers}/xxhash/xxhash.h SYMBOLIC)
endif()
set(XXHASH_INCLUDE_DIR ${quilvane_host_headers}/xxhash CACHE PATH "" FORCE)

# CLI11 is header-only as well: its headers alone, linked the same way.
if(NOT EXISTS ${quilvane_host_headers}/cli11/CLI)
  file(MAKE_DIRECTORY ${quilvane_host_headers}/cli11)
  file(CREATE_LINK /usr/include/CLI ${quilvane_host_headers}/cli11/CLI SYMBOLIC)
endif()
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${quilvane_host_headers}/cli11)
endif()
