#include <cstdio>
#include <string>
#include <vector>

#include "app/open_in_browser.h"
#include "app/window_shell_linux.h"
#include "ui/window_arguments.h"
#include "ui/window_program.h"
#include "version/program_version.h"

// `--help` and `--version` are answered before any window or display is
// touched, so that they work on a machine without one.
int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const quilvane::WindowArgumentsAnswer answer =
        quilvane::answer_window_arguments(arguments, quilvane::program_version());
    if (!answer.open_window) {
        std::fputs(answer.text.c_str(), answer.is_error ? stderr : stdout);
        return answer.exit_code;
    }
    return quilvane::run_window_program(quilvane::open_window_shell(),
                                        quilvane::compiled_leaderboard_endpoint(),
                                        quilvane::benchmark_config(1), quilvane::open_in_browser);
}
