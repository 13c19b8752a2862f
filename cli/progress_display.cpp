#include "cli/progress_display.h"

#include <cstdio>

namespace quilvane {

std::string progress_line(std::int32_t done, std::int32_t total, double elapsed_seconds) {
    constexpr int bar_width = 30;
    const double fraction = total > 0 ? static_cast<double>(done) / total : 0.0;
    const int filled = static_cast<int>(fraction * bar_width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(bar_width - filled), '-');
    char tail[128];
    if (done > 0 && done < total) {
        const double left = elapsed_seconds / fraction - elapsed_seconds;
        std::snprintf(tail, sizeof tail, "%5.1f %%  %.1f s elapsed  ~%.1f s left", fraction * 100.0,
                      elapsed_seconds, left);
    } else {
        std::snprintf(tail, sizeof tail, "%5.1f %%  %.1f s elapsed", fraction * 100.0,
                      elapsed_seconds);
    }
    return "[" + bar + "]  " + std::to_string(done) + "/" + std::to_string(total) + " tiles  " +
           tail;
}

void ProgressDisplay::begin(const std::string& label) {
    drawn_ = false;
    if (terminal_) {
        err_ << label << '\n';
    } else {
        err_ << label << "..." << std::endl;
    }
}

void ProgressDisplay::update(std::int32_t done, std::int32_t total, double elapsed_seconds) {
    if (!terminal_) {
        return;
    }
    err_ << "\r\x1b[2K" << progress_line(done, total, elapsed_seconds) << std::flush;
    drawn_ = true;
}

void ProgressDisplay::end() {
    if (terminal_ && drawn_) {
        err_ << '\n' << std::flush;
    }
    drawn_ = false;
}

}  // namespace quilvane
