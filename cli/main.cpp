// quilvane-cli: the headless benchmark, for servers, scripts and CI.

#include <string>
#include <vector>

#include "cli/command_table.h"

int main(int argc, char** argv) {
    return quilvane::run_command_line(std::vector<std::string>(argv + 1, argv + argc));
}
