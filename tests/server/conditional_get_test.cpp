#include "server/api/conditional_get.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvane {
namespace {

using namespace std::chrono;

TEST(HttpDate, WritesAndReadsTheFixedForm) {
    const sys_seconds time =
        sys_days(year(2026) / December / 18) + hours(6) + minutes(15) + seconds(59);
    EXPECT_EQ(http_date(time), "Fri, 18 Dec 2026 06:15:59 GMT");
    EXPECT_EQ(http_date(time + milliseconds(999)), "Fri, 18 Dec 2026 06:15:59 GMT");
    EXPECT_EQ(http_date(sys_days(year(2024) / February / 29)), "Thu, 29 Feb 2024 00:00:00 GMT");
    EXPECT_EQ(parse_http_date("Fri, 18 Dec 2026 06:15:59 GMT"), system_clock::time_point(time));
}

TEST(HttpDate, AnythingButTheFixedFormIsNoDate) {
    const std::vector<std::string> texts = {
        "",
        "Friday, 18-Dec-26 06:15:59 GMT",  // the obsolete forms
        "Fri Dec 18 06:15:59 2026",
        "Fri, 18 Dec 2026 06:15:59 UTC",
        "Fri, 31 Feb 2026 06:15:59 GMT",  // no such day
        "Fri, 18 Dex 2026 06:15:59 GMT",
        "Fri, 18 Dec 2026 24:00:00 GMT",
        "Fri, 1x Dec 2026 06:15:59 GMT",
        "Fri, 18 Dec 2026 06:15:59 GMT ",
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(parse_http_date(text)) << text;
    }
}

}  // namespace
}  // namespace quilvane
