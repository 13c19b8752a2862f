#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilvane {

// What the window program does with its command line, decided before any
// window or display is touched: open the window, or print a text and exit.
struct WindowArgumentsAnswer {
    bool open_window = false;
    std::string text;       // for the standard output, or the standard error
    bool is_error = false;  // an argument it does not know: to the standard error
    int exit_code = 0;
};

// `arguments` without the program's name; `version` the program's version.
WindowArgumentsAnswer answer_window_arguments(const std::vector<std::string>& arguments,
                                              std::string_view version);

}  // namespace quilvane
