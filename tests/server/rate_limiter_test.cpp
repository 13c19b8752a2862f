/*
 * Checks a sliding-window rate limiter with invented time points, so no test has to wait. The
 * cases cover the limit within a window, a limit of zero, and the dropping of clients that went
 * quiet.
 */
#include <gtest/gtest.h>

#include "server/limits/rate_limiter.h"
#include "test_support.h"

namespace quilvane {
namespace {

using Clock = RateLimiter::Clock;
using std::chrono::seconds;

TEST(RateLimiter, AllowsTheLimitPerWindowAndRecoversAsTheWindowSlides) {
    RateLimiter limiter(3, seconds(60));
    const Clock::time_point start{};
    EXPECT_TRUE(limiter.allow("a", start, test::long_deadline()));
    EXPECT_TRUE(limiter.allow("a", start + seconds(10), test::long_deadline()));
    EXPECT_TRUE(limiter.allow("a", start + seconds(20), test::long_deadline()));
    EXPECT_FALSE(limiter.allow("a", start + seconds(30), test::long_deadline()));
    EXPECT_TRUE(limiter.allow("b", start + seconds(30), test::long_deadline()))
        << "addresses are counted apart";
    EXPECT_FALSE(limiter.allow("a", start + seconds(59), test::long_deadline()));
    // At exactly 60 s the request made at 0 s no longer counts. The refusals at 30 s and 59 s must
    // not count either, or this call would be refused too.
    EXPECT_TRUE(limiter.allow("a", start + seconds(60), test::long_deadline()))
        << "the first request left the window";
    // The requests of 10, 20 and 60 s fill the limit of three again.
    EXPECT_FALSE(limiter.allow("a", start + seconds(61), test::long_deadline()));
}

TEST(RateLimiter, ZeroMeansNoLimit) {
    RateLimiter limiter(0, seconds(60));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(limiter.allow("a", Clock::time_point{}, test::long_deadline()));
    }
}

TEST(RateLimiter, ForgetsClientsThatWentQuiet) {
    RateLimiter limiter(5, seconds(60));
    for (int i = 0; i < 500; ++i) {
        limiter.allow("client-" + std::to_string(i), Clock::time_point{}, test::long_deadline());
    }
    EXPECT_EQ(limiter.tracked_clients(), 500u);
    // One call from another client, later than the window, is enough to drop all 500 stale
    // entries.
    limiter.allow("late", Clock::time_point{} + seconds(61), test::long_deadline());
    EXPECT_EQ(limiter.tracked_clients(), 1u);
}

}  // namespace
}  // namespace quilvane
