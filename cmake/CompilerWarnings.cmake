# Warnings for the project's own targets. Third-party code (Dear ImGui) is
# compiled without them.
function(quilvane_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion -Wnon-virtual-dtor
                                             -Woverloaded-virtual -Wnull-dereference)
  endif()
endfunction()
