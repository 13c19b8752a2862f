/*
 * Passes a line on at most once per interval and counts the rest, reporting the count with the
 * next written line or on destruction, which takes no lock and so must come after the last write.
 */
#include "server/api/throttled_log.h"

#include <iostream>

namespace quilvane {

ThrottledLog::~ThrottledLog() {
    if (left_out_ != 0) {
        out_ << "quilvane-leaderboard: " << left_out_ << " more " << what_
             << " since the last line\n";
    }
}

void ThrottledLog::write(std::string_view line, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    if (last_written_ && now - *last_written_ < interval_) {
        ++left_out_;
        return;
    }
    out_ << "quilvane-leaderboard: " << line;
    if (left_out_ != 0) {
        out_ << " (and " << left_out_ << " more " << what_ << " since the last line)";
    }
    out_ << '\n' << std::flush;
    // Only written lines move this time, so a steady stream cannot postpone the next one.
    last_written_ = now;
    left_out_ = 0;
}

void log_storage_failure(std::string_view cause) {
    static ThrottledLog log(std::cerr, "storage failures", std::chrono::seconds(10));
    log.write(cause, ThrottledLog::Clock::now());
}

}  // namespace quilvane
