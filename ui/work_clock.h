#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace quilvane {

// How long a tool's work has gone on: from its start to now while it runs, from
// its start to its end once it has ended (seen by observe()). Monotonic
// nanoseconds, from the caller.
class WorkClock {
  public:
    void started(std::int64_t now_ns) {
        start_ns_ = now_ns;
        end_ns_.reset();
    }
    // Called every frame: the first call that sees the work ended fixes its end.
    void observe(bool running, std::int64_t now_ns) {
        if (!running && start_ns_ && !end_ns_) {
            end_ns_ = now_ns;
        }
    }
    bool ever_started() const { return start_ns_.has_value(); }
    double seconds(std::int64_t now_ns) const {
        if (!start_ns_) {
            return 0.0;
        }
        return static_cast<double>(end_ns_.value_or(now_ns) - *start_ns_) * 1e-9;
    }

  private:
    std::optional<std::int64_t> start_ns_;
    std::optional<std::int64_t> end_ns_;
};

// Seconds as "m:ss", or "h:mm:ss" from an hour on; whole seconds, rounded down.
inline std::string clock_text(double seconds) {
    const auto total = static_cast<long long>(seconds > 0.0 ? seconds : 0.0);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

}  // namespace quilvane
