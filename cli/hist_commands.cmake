# The history and sysinfo commands of quilvane-cli, included from cli/CMakeLists.txt.
find_package(nlohmann_json 3.11 REQUIRED)
add_library(quilvane_cli_history_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/history_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sysinfo_command.cpp)
target_include_directories(quilvane_cli_history_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(quilvane_cli_history_commands PUBLIC quilvane_history quilvane_sysinfo
                                                           quilvane_version
                                                           nlohmann_json::nlohmann_json)
quilvane_warnings(quilvane_cli_history_commands)
