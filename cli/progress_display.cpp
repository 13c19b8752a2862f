/*
 * Shows a run's progress on a stream. The label comes first, then each update redraws one line
 * composed by progress_line, and the end closes that line. Off a terminal only the label is
 * written. The drawn_ flag remembers whether a live line is still open.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quilvane {

namespace {
constexpr std::size_t kFullBar = 30;
constexpr std::size_t kMinBar = 10;
}  // namespace

std::string progress_line(std::int32_t done, std::int32_t total, double elapsed_seconds,
                          int columns) {
    // One column short of the width: a line that fills the last column makes
    // some terminals wrap before the next redraw.
    const std::size_t room = static_cast<std::size_t>(std::max(columns, 20) - 1);
    const double fraction = total > 0 ? static_cast<double>(done) / total : 0.0;
    char figures[128];
    std::snprintf(figures, sizeof figures, "%d/%d tiles  %5.1f %%  %.1f s", done, total,
                  fraction * 100.0, elapsed_seconds);
    std::string tail = figures;
    // Needs some progress, as the estimate divides by the fraction: a quarter done after 10 s
    // projects 40 s, so 30 s are left.
    if (done > 0 && done < total) {
        std::snprintf(figures, sizeof figures, "  ~%.1f s left",
                      elapsed_seconds / fraction - elapsed_seconds);
        // Added only if the narrowest bar, its brackets and two spaces still fit.
        if (tail.size() + std::strlen(figures) + 2 + kMinBar + 2 <= room) {
            tail += figures;
        }
    }
    // The bar takes what is left, up to its full width; none when too narrow.
    const std::size_t left = room > tail.size() + 4 ? room - tail.size() - 4 : 0;
    const std::size_t bar_width = std::min<std::size_t>(kFullBar, left);
    if (bar_width < kMinBar) {
        return tail.substr(0, room);
    }
    // Rounds down, so 99 % of 30 cells fills 29.
    const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(bar_width));
    std::string bar(filled, '#');
    bar.append(bar_width - filled, '-');
    return "[" + bar + "]  " + tail;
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
    // Returns to the column's start and erases the line, so a shorter text leaves no remains.
    err_ << "\r\x1b[2K" << progress_line(done, total, elapsed_seconds, columns_) << std::flush;
    drawn_ = true;
}

void ProgressDisplay::end() {
    // Without a drawn line the cursor is already on a fresh one.
    if (terminal_ && drawn_) {
        err_ << '\n' << std::flush;
    }
    drawn_ = false;
}

}  // namespace quilvane
