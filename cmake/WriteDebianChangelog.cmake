# Writes the changelog.gz that a Debian package carries, one entry for the
# build's program version (cmake -P):
#   -DVERSION_FILE=<quilvane-version.txt> -DPACKAGE=<name> -DMAINTAINER=<name <mail>>
#   -DOUTPUT=<changelog.gz>
cmake_minimum_required(VERSION 3.22)
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
# SOURCE_DATE_EPOCH, when set, makes the date (and so the package) reproducible.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${OUTPUT}.txt
"${PACKAGE} (${version}) unstable; urgency=medium

  * Built from the Quilvane sources at version ${version}.

 -- ${MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -9 -n -c ${OUTPUT}.txt OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
file(REMOVE ${OUTPUT}.txt)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip could not compress the changelog")
endif()
