#include <cstdio>
#include <cstring>
#include <string>

#include "app/window_shell_linux.h"
#include "ui/window_program.h"
#include "version/program_version.h"

// The window takes no arguments; `--version` alone is answered before any
// window or display is touched, so that it works on a machine without one.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        const std::string line = "quilvane " + std::string(quilvane::program_version()) + "\n";
        std::fputs(line.c_str(), stdout);
        return 0;
    }
    return quilvane::run_window_program(quilvane::open_window_shell(),
                                        quilvane::compiled_leaderboard_endpoint());
}
