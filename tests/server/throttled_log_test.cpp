/*
 * Feeds a ThrottledLog made-up time points, so the ten-second interval is tested without waiting,
 * and compares all it wrote to a string stream.
 */
#include "server/api/throttled_log.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quilvane {
namespace {

using namespace std::chrono_literals;

TEST(ThrottledLog, AnOutageWritesOneLinePerIntervalWithTheCount) {
    std::ostringstream out;
    const ThrottledLog::Clock::time_point start{};
    {
        ThrottledLog log(out, "storage failures", 10s);
        for (int i = 0; i < 1000; ++i) {  // a burst within the first interval
            log.write(i == 0 ? "disk I/O error" : "database is locked", start + i * 1ms);
        }
        EXPECT_EQ(out.str(), "quilvane-leaderboard: disk I/O error\n");
        // The burst left out 999 messages and this one, a millisecond before the interval ends,
        // makes 1000; the write at exactly 10s is printed and reports them.
        log.write("database is locked", start + 9999ms);
        log.write("connection lost", start + 10s);
        log.write("connection lost", start + 11s);
        log.write("connection lost", start + 12s);
        log.write("connection lost", start + 60s);  // after a quiet spell: no count
        log.write("connection lost", start + 61s);
        EXPECT_EQ(out.str(),
                  "quilvane-leaderboard: disk I/O error\n"
                  "quilvane-leaderboard: connection lost (and 1000 more storage failures since "
                  "the last line)\n"
                  "quilvane-leaderboard: connection lost (and 2 more storage failures since the "
                  "last line)\n");
    }
    // Written by the destructor at the end of the inner scope: the message at 61s had no later
    // line to carry its count.
    EXPECT_TRUE(
        out.str().ends_with("quilvane-leaderboard: 1 more storage failures since the last line\n"))
        << "what was left out at the end is counted: " << out.str();
}

}  // namespace
}  // namespace quilvane
