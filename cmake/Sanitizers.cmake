# QUILVANE_SANITIZE=address,undefined or thread instruments every target.
if(QUILVANE_SANITIZE)
  add_compile_options(-fsanitize=${QUILVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUILVANE_SANITIZE})
  # The engine's debug checks (engine/check.h) run in these builds too.
  add_compile_definitions(QUILVANE_DCHECKS)
endif()

# QUILVANE_FUZZ (clang only, scripts/fuzz.sh): every target carries libFuzzer's coverage
# instrumentation, and the fuzz targets under tests/fuzz link with libFuzzer itself.
option(QUILVANE_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(QUILVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILVANE_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
