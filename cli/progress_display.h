#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace quilvane {

// Progress of one run on stderr: a live bar redrawn in place on a terminal, or a
// single plain line per run otherwise.
class ProgressDisplay {
  public:
    // `columns`: the terminal's width, which the live line never reaches.
    ProgressDisplay(std::ostream& err, bool terminal, int columns = 80)
        : err_(err), terminal_(terminal), columns_(columns) {}

    void begin(const std::string& label);
    void update(std::int32_t done, std::int32_t total, double elapsed_seconds);
    void end();

  private:
    std::ostream& err_;
    bool terminal_;
    int columns_;
    bool drawn_ = false;
};

// "[#####-----]  1234/8160 tiles   15.1 %  12.3 s  ~67.2 s left", shorter than
// `columns`: the bar narrows, then the time left goes, then the bar.
std::string progress_line(std::int32_t done, std::int32_t total, double elapsed_seconds,
                          int columns);

}  // namespace quilvane
