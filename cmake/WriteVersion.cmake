# Writes the program version (run with cmake -P):
#   -DSOURCE_DIR=<checkout> -DBASE_VERSION=<project version> -DTEMPLATE=<.cpp.in>
#   -DOUTPUT_SOURCE=<.cpp> -DOUTPUT_TEXT=<.txt>
# Both outputs are rewritten only when their text changes, so an unchanged
# version rebuilds nothing.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/VersionRules.cmake)

function(quilvane_git out)
  execute_process(COMMAND ${QUILVANE_GIT} -C ${SOURCE_DIR} ${ARGN}
                  OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result EQUAL 0)
    set(${out} "${text}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(hash "")
set(distance 0)
set(dirty FALSE)
find_program(QUILVANE_GIT git)
if(QUILVANE_GIT)
  quilvane_git(hash rev-parse --short=12 HEAD)
endif()
if(NOT hash STREQUAL "")
  # "v2.0-57-g005896e1a2b3" once the release is tagged; until then every
  # commit of the history counts.
  quilvane_git(described describe --tags --long --abbrev=12 --match "v${BASE_VERSION}" HEAD)
  if(described MATCHES "-([0-9]+)-g[0-9a-f]+$")
    set(distance "${CMAKE_MATCH_1}")
  else()
    quilvane_git(distance rev-list --count HEAD)
  endif()
  if(NOT distance MATCHES "^[0-9]+$")
    set(distance 0)
  endif()
  quilvane_git(changes status --porcelain --untracked-files=no)
  if(NOT changes STREQUAL "")
    set(dirty TRUE)
  endif()
endif()

quilvane_compose_version(QUILVANE_VERSION "${BASE_VERSION}" "${distance}" "${hash}" ${dirty})
configure_file(${TEMPLATE} ${OUTPUT_SOURCE} @ONLY)
file(CONFIGURE OUTPUT ${OUTPUT_TEXT} CONTENT "@QUILVANE_VERSION@\n" @ONLY)
