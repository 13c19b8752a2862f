/*
 * Turns the command line into an answer the caller acts on, without printing or exiting itself. No
 * arguments opens the window, a single known option yields its text with code 0, and anything else
 * becomes an error with code 2.
 */
#include "ui/window_arguments.h"

namespace quilvane {

namespace {

constexpr const char* kUsage = "Usage: quilvane [--help | --version]\n";
constexpr const char* kHelp =
    "Opens the Quilvane CPU benchmark window.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the program's version and exit\n"
    "\n"
    "quilvane-cli runs the benchmark, the stability test and the history\n"
    "from a terminal, without a window.\n";

}  // namespace

WindowArgumentsAnswer answer_window_arguments(const std::vector<std::string>& arguments,
                                              std::string_view version) {
    if (arguments.empty()) {
        return WindowArgumentsAnswer{true, {}, false, 0};
    }
    const std::string& first = arguments.front();
    if (arguments.size() == 1 && (first == "--help" || first == "-h")) {
        return WindowArgumentsAnswer{false, std::string(kUsage) + "\n" + kHelp, false, 0};
    }
    if (arguments.size() == 1 && first == "--version") {
        return WindowArgumentsAnswer{false, "quilvane " + std::string(version) + "\n", false, 0};
    }
    // A known option gets here only with company, as the single-argument cases have returned, so
    // arguments[1] exists: "--help x" and "x --help" both name "x".
    const std::string& unknown =
        first == "--help" || first == "-h" || first == "--version" ? arguments[1] : first;
    return WindowArgumentsAnswer{false,
                                 "quilvane: unknown argument \"" + unknown + "\"\n" + kUsage +
                                     "Try \"quilvane --help\" for more information.\n",
                                 true, 2};
}

}  // namespace quilvane
