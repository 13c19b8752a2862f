# QUILVANE_SANITIZE=address,undefined or thread instruments every target.
if(QUILVANE_SANITIZE)
  add_compile_options(-fsanitize=${QUILVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUILVANE_SANITIZE})
  # The engine's debug checks (engine/check.h) run in these builds too.
  add_compile_definitions(QUILVANE_DCHECKS)
endif()
