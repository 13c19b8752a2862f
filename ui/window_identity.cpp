/*
 * Builds the window title around the short version label.
 */
#include "ui/window_identity.h"

#include <string_view>

#include "version/program_version.h"

namespace quilvane {

std::string version_label() {
    const std::string_view version = program_version();
    std::string label = "v";
    // Without a "+", find gives npos and substr keeps the whole version.
    label += version.substr(0, version.find('+'));
    return label;
}

std::string window_title() {
    std::string title = "Quilvane ";
    title += version_label();
    title += " - CPU Benchmark";
    return title;
}

}  // namespace quilvane
