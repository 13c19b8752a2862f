# Compresses one file as Debian wants its manual pages and changelogs: gzip at
# the highest level, without the file's name and time (cmake -P):
#   -DINPUT=<file> -DOUTPUT=<file.gz>
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND gzip -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip could not compress ${INPUT}")
endif()
