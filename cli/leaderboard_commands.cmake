# The leaderboard command and the run submitter of quilvane-cli, included from
# cli/CMakeLists.txt.
find_package(nlohmann_json 3.11 REQUIRED)
add_library(quilvane_cli_leaderboard_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/leaderboard_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/leaderboard_server_option.cpp
  ${CMAKE_CURRENT_LIST_DIR}/leaderboard_submit.cpp)
target_include_directories(quilvane_cli_leaderboard_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(quilvane_cli_leaderboard_commands
  PUBLIC quilvane_leaderboard quilvane_history
  PRIVATE quilvane_sysinfo nlohmann_json::nlohmann_json)
quilvane_warnings(quilvane_cli_leaderboard_commands)
