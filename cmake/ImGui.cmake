# Dear ImGui, built from Debian's source package that scripts/fetch-imgui.sh
# unpacks into the user's cache. Third-party code: compiled without the
# project's warnings.
#
#   quilvane_imgui_headers  the include directory alone, for code that any
#                           build of the core may serve (tests link a build
#                           with item hooks)
#   quilvane_imgui_core     the library proper (context, widgets, tables, fonts)
#   quilvane_imgui          the core plus the platform and renderer backends of
#                           the desktop window of this platform
set(QUILVANE_IMGUI_DIR "" CACHE PATH "Dear ImGui source tree (default: scripts/fetch-imgui.sh)")
# The one Debian version of the library the code is tested with.
file(READ ${PROJECT_SOURCE_DIR}/scripts/imgui-version quilvane_imgui_pinned)
string(STRIP "${quilvane_imgui_pinned}" quilvane_imgui_pinned)
string(REGEX REPLACE "\\+.*$" "" quilvane_imgui_upstream "${quilvane_imgui_pinned}")

if(NOT QUILVANE_IMGUI_DIR)
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-imgui.sh
    OUTPUT_VARIABLE quilvane_fetched_imgui
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE quilvane_fetch_imgui_result)
  if(NOT quilvane_fetch_imgui_result EQUAL 0)
    message(FATAL_ERROR "scripts/fetch-imgui.sh could not provide Dear ImGui's source")
  endif()
  set(QUILVANE_IMGUI_DIR ${quilvane_fetched_imgui} CACHE PATH
      "Dear ImGui source tree (default: scripts/fetch-imgui.sh)" FORCE)
endif()
if(NOT EXISTS ${QUILVANE_IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "QUILVANE_IMGUI_DIR (${QUILVANE_IMGUI_DIR}) holds no imgui.h")
endif()
file(STRINGS ${QUILVANE_IMGUI_DIR}/imgui.h quilvane_imgui_version_line
     REGEX "^#define IMGUI_VERSION +\"")
string(REGEX REPLACE "^#define IMGUI_VERSION +\"([^\"]*)\".*" "\\1" quilvane_imgui_found
                     "${quilvane_imgui_version_line}")
if(NOT quilvane_imgui_found STREQUAL quilvane_imgui_upstream)
  message(FATAL_ERROR "Dear ImGui in ${QUILVANE_IMGUI_DIR} is ${quilvane_imgui_found}; this code is "
                      "tested with ${quilvane_imgui_upstream} (scripts/imgui-version). Run "
                      "scripts/fetch-imgui.sh and configure with an empty QUILVANE_IMGUI_DIR.")
endif()

# Included as a system directory so that the library's headers raise no
# warnings in the project's own files.
add_library(quilvane_imgui_headers INTERFACE)
target_include_directories(quilvane_imgui_headers SYSTEM INTERFACE ${QUILVANE_IMGUI_DIR})

set(QUILVANE_IMGUI_CORE_SOURCES
  ${QUILVANE_IMGUI_DIR}/imgui.cpp
  ${QUILVANE_IMGUI_DIR}/imgui_draw.cpp
  ${QUILVANE_IMGUI_DIR}/imgui_tables.cpp
  ${QUILVANE_IMGUI_DIR}/imgui_widgets.cpp)
add_library(quilvane_imgui_core STATIC ${QUILVANE_IMGUI_CORE_SOURCES})
target_link_libraries(quilvane_imgui_core PUBLIC quilvane_imgui_headers)

# Backends of the desktop window, one pair per platform.
if(WIN32)
  set(quilvane_imgui_backends
    ${QUILVANE_IMGUI_DIR}/backends/imgui_impl_win32.cpp
    ${QUILVANE_IMGUI_DIR}/backends/imgui_impl_dx11.cpp)
  set(quilvane_imgui_backend_libs d3d11 d3dcompiler dwmapi gdi32)
else()
  find_package(glfw3 3.3 REQUIRED)
  find_package(OpenGL REQUIRED)
  set(quilvane_imgui_backends
    ${QUILVANE_IMGUI_DIR}/backends/imgui_impl_glfw.cpp
    ${QUILVANE_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
  set(quilvane_imgui_backend_libs glfw OpenGL::GL ${CMAKE_DL_LIBS})
endif()

add_library(quilvane_imgui STATIC ${quilvane_imgui_backends})
target_include_directories(quilvane_imgui SYSTEM PUBLIC ${QUILVANE_IMGUI_DIR}/backends)
target_link_libraries(quilvane_imgui PUBLIC quilvane_imgui_core ${quilvane_imgui_backend_libs})
if(WIN32)
  # The window is driven by mouse and keyboard. Without gamepads the backend
  # never loads XInput, whose unloading at shutdown raced with the thread the
  # library had started (under Wine the program then crashed on exit).
  target_compile_definitions(quilvane_imgui PRIVATE IMGUI_IMPL_WIN32_DISABLE_GAMEPAD)
endif()
