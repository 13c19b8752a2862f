#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// Directory of the running executable's file, without a trailing separator;
// "." when the system cannot tell.
std::string executable_directory();

// Everything before the last '\' or '/' of `path`; "." when it has neither.
std::string directory_of(std::string_view path);

// Separator used to join a directory and a file name on this platform (defined in
// the platform's executable_directory file).
extern const char kNativePathSeparator;

}  // namespace quilvane
