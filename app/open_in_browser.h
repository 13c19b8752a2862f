#pragma once

#include <string_view>

namespace quilvane {

// True for a URL that may be handed to the system's browser: http or https, no
// blanks, control characters or non-ASCII bytes (so it stays one argument and
// can name no local program or file).
bool is_browser_url(std::string_view url);

// Opens `url` in the user's browser without waiting for it (xdg-open on Linux,
// the shell's handler on Windows; never through a command interpreter). Does
// nothing and returns false for a URL is_browser_url refuses, or when the
// opener cannot be started.
bool open_in_browser(std::string_view url);

}  // namespace quilvane
