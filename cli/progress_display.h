#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace quilvane {

// Progress of one run on stderr: a live bar redrawn in place on a terminal, or a
// single plain line per run otherwise.
class ProgressDisplay {
  public:
    ProgressDisplay(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

    void begin(const std::string& label);
    void update(std::int32_t done, std::int32_t total, double elapsed_seconds);
    void end();

  private:
    std::ostream& err_;
    bool terminal_;
    bool drawn_ = false;
};

// "[#####-----]  1234/8160 tiles  15.1 %  12.3 s elapsed  ~67.2 s left"
std::string progress_line(std::int32_t done, std::int32_t total, double elapsed_seconds);

}  // namespace quilvane
