# QUILVANE_SANITIZE=address,undefined or thread instruments every target.
if(QUILVANE_SANITIZE)
  add_compile_options(-fsanitize=${QUILVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUILVANE_SANITIZE})
endif()
