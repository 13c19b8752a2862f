#pragma once

#include <chrono>

namespace quilvane {

// The moment by which a caller needs the store's answer. Every store call takes one: a
// request's, so that its client hears "unavailable" in time instead of nothing, or the longer
// one of an export or an operator's command. Past it a call throws DatabaseTimeout.
using Deadline = std::chrono::steady_clock::time_point;

// A deadline wait from now.
inline Deadline deadline_in(std::chrono::steady_clock::duration wait) {
    return std::chrono::steady_clock::now() + wait;
}

}  // namespace quilvane
