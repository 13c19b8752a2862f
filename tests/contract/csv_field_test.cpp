#include "contract/csv_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvane {
namespace {

TEST(CsvField, QuotesWhatNeedsItAndDisarmsFormulas) {
    struct Case {
        std::string_view text;
        std::string field;
    };
    const std::vector<Case> cases = {
        {"Ryzen 9 7950X", "Ryzen 9 7950X"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        // What a spreadsheet would run: a leading ' keeps it text (and is quoted with the rest).
        {"=HYPERLINK(\"http://x.example\")", "\"'=HYPERLINK(\"\"http://x.example\"\")\""},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(1)", "'@SUM(1)"},
        {"\tTab", "'\tTab"},
        {"\rreturn", "\"'\rreturn\""},
        // Only the first character matters.
        {"a=b", "a=b"},
        {"2026-12-18T04:00:00", "2026-12-18T04:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csv_field(c.text), c.field) << c.text;
    }
}

}  // namespace
}  // namespace quilvane
