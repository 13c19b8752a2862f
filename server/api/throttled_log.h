#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>

namespace quilvane {

// Writes the lines of one recurring failure so that an outage cannot fill the log: a line
// at once, then at most one per interval, which says how many were left out before it.
// What is still left out when the log ends is counted in a last line. Thread-safe.
class ThrottledLog {
  public:
    using Clock = std::chrono::steady_clock;

    ThrottledLog(std::ostream& out, std::string_view what, Clock::duration interval)
        : out_(out), what_(what), interval_(interval) {}
    ~ThrottledLog();
    ThrottledLog(const ThrottledLog&) = delete;
    ThrottledLog& operator=(const ThrottledLog&) = delete;

    void write(std::string_view line, Clock::time_point now);

  private:
    std::mutex mutex_;
    std::ostream& out_;
    std::string_view what_;  // names the failures in the count, e.g. "storage failures"
    Clock::duration interval_;
    std::optional<Clock::time_point> last_written_;
    std::size_t left_out_ = 0;
};

// A storage failure's cause for the operator, on standard error, at most one line per 10 s.
void log_storage_failure(std::string_view cause);

}  // namespace quilvane
