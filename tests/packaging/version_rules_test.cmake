# The version rules of cmake/VersionRules.cmake, as a table (cmake -P).
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VersionRules.cmake)

set(failures 0)
# base | commits since the tag | commit | uncommitted changes | expected
foreach(case
    "2.0|0||FALSE|2.0"
    "2.0|12||TRUE|2.0"
    "2.0|0|005896eb28df|FALSE|2.0"
    "2.0|0|005896eb28df|TRUE|2.0+0.g005896eb28df.dirty"
    "2.0|57|005896eb28df|FALSE|2.0+57.g005896eb28df"
    "2.1.3|412|a1b2c3d4e5f6|TRUE|2.1.3+412.ga1b2c3d4e5f6.dirty")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 base)
  list(GET fields 1 distance)
  list(GET fields 2 hash)
  list(GET fields 3 dirty)
  list(GET fields 4 expected)
  quilvane_compose_version(actual "${base}" "${distance}" "${hash}" ${dirty})
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${case}: got '${actual}'")
    math(EXPR failures "${failures} + 1")
  endif()
  # Every result must be a Debian upstream version that starts with a digit.
  if(NOT actual MATCHES "^[0-9][A-Za-z0-9.+~]*$")
    message(SEND_ERROR "${case}: '${actual}' is not a Debian version")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} version cases failed")
endif()
