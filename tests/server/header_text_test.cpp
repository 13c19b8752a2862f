/*
 * Checks the helpers that prepare header text for comparison: trimming, lowering and equality.
 * Bytes outside ASCII must pass through or compare as they are.
 */
#include "server/api/header_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvane {
namespace {

TEST(HeaderText, TrimsSpacesAndTabsOnlyAtTheEnds) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" \t \t", ""},
        {"chunked", "chunked"},
        {" \tchunked\t ", "chunked"},
        {"a b\tc", "a b\tc"},
        {"\r\nkeep\n", "\r\nkeep\n"},  // only space and tab are HTTP's padding
    };
    for (const Case& c : cases) {
        // The quotes in the message make leading and trailing blanks visible.
        EXPECT_EQ(trimmed(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(HeaderText, LowersAsciiCapitalsAndLeavesOtherBytes) {
    EXPECT_EQ(ascii_lowercase("Application/JSON; Charset=UTF-8"),
              "application/json; charset=utf-8");
    EXPECT_EQ(ascii_lowercase("@[`{"), "@[`{");  // the neighbours of the letters
    EXPECT_EQ(ascii_lowercase("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // "Été" stays as is
}

TEST(HeaderText, ComparesIgnoringAsciiCaseOnly) {
    EXPECT_TRUE(equals_ignoring_ascii_case("Chunked", "cHUNKED"));
    EXPECT_FALSE(equals_ignoring_ascii_case("chunked", "chunked "));
    // These two differ by 0x20, just as A and a do, so a comparison that merely ignored that bit
    // would wrongly match them.
    EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));
    // The second bytes, 0x89 and 0xA9, are also 0x20 apart.
    EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
}

}  // namespace
}  // namespace quilvane
