#pragma once

#include <cstddef>

namespace quilvane {

// Raises this process's limit of open files to the most it may have, so that thousands of
// connections fit; returns the limit now in force (0 when it cannot be read).
std::size_t raise_open_file_limit();

}  // namespace quilvane
