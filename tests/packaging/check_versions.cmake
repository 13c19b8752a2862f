# Each program answers --version with its name and the build's version, with
# exit code 0 and without a display (cmake -P):
#   -DVERSION_FILE=<build>/quilvane-version.txt -DPROGRAMS=<path>;<path>...
cmake_minimum_required(VERSION 3.22)
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
if(NOT version MATCHES "^[0-9]")
  message(FATAL_ERROR "${VERSION_FILE} holds no version: '${version}'")
endif()
foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME_WE)
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY ${program} --version
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result
                  TIMEOUT 20)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "${name} ${version}\n")
    message(SEND_ERROR "${program} --version: exit ${result}, printed '${output}' '${errors}', "
                       "expected '${name} ${version}'")
  endif()
endforeach()
