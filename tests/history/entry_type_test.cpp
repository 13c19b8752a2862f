#include "history/history_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace quilvane {
namespace {

// Every type is written as a text that reads back as that type, and each mode
// as the same text as its history type: the file, the options and the service
// name a run alike.
TEST(EntryType, EachTextReadsBackAsItsType) {
    for (const BenchMode mode : kBenchModes) {
        EXPECT_EQ(parse_bench_mode(to_text(mode)), mode);
        EXPECT_STREQ(to_text(entry_type_of(mode)), to_text(mode));
    }
    for (const EntryType type : {EntryType::single, EntryType::multi, EntryType::scaling}) {
        EXPECT_EQ(parse_entry_type(to_text(type)), type);
    }
    EXPECT_EQ(parse_bench_mode("single"), BenchMode::single);
    EXPECT_EQ(parse_bench_mode("multi"), BenchMode::multi);
}

// Near misses are no type at all, never the nearest one: a run read as the
// wrong type would be shown and ranked as something it is not.
TEST(EntryType, OnlyTheExactTextsAreKnown) {
    const std::string texts[] = {"",       "Single", "MULTI",  "single ",
                                 " multi", "both",   "stress", std::string("single\0", 7)};
    for (const std::string& text : texts) {
        EXPECT_FALSE(parse_bench_mode(text).has_value()) << text;
        EXPECT_FALSE(parse_entry_type(text).has_value()) << text;
    }
    EXPECT_FALSE(parse_bench_mode("scaling").has_value()) << "a scaling point is no test mode";
}

}  // namespace
}  // namespace quilvane
