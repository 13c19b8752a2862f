/*
 * Checks that a CPU name loses white space at both ends, has each inner run collapsed to one
 * blank, and is compared with others on that basis.
 */
#include "contract/cpu_name.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

struct NameCase {
    std::string raw;
    std::string normalized;
};

TEST(CpuName, TrimsAndCollapsesWhiteSpace) {
    // A run may mix characters: in "\tApple\r\n M2 \v\f" the \r\n and the blank after it become
    // one blank, giving "Apple M2".
    const NameCase cases[] = {
        {"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz", "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz"},
        {"AMD Ryzen 7 5800X 8-Core Processor             ", "AMD Ryzen 7 5800X 8-Core Processor"},
        {"   Intel(R) Xeon(R)  CPU   E5-2680", "Intel(R) Xeon(R) CPU E5-2680"},
        {"\tApple\r\n M2 \v\f", "Apple M2"},
        {"     ", ""},
        {"", ""},
        {"x", "x"},
        // Multi-byte UTF-8 and a no-break space (C2 A0) are kept byte for byte.
        {" Proz\xc3\xa9ssor\xc2\xa0X  ", "Proz\xc3\xa9ssor\xc2\xa0X"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(normalized_cpu_name(c.raw), c.normalized) << '"' << c.raw << '"';
        // The expected text goes back in as input, since a name already normalized must come out
        // unchanged.
        EXPECT_EQ(normalized_cpu_name(c.normalized), c.normalized) << "normalising twice";
    }
}

TEST(CpuName, NamesDifferingOnlyInSpacingAreTheSame) {
    EXPECT_TRUE(same_cpu_name("AMD Ryzen 9 7950X  16-Core Processor ",
                              "AMD Ryzen 9 7950X 16-Core Processor"));
    // The first name is a prefix of the second, so comparing only up to the shorter length would
    // fail here.
    EXPECT_FALSE(same_cpu_name("AMD Ryzen 9 7950X", "AMD Ryzen 9 7950X3D"));
    EXPECT_FALSE(same_cpu_name("Ryzen9", "Ryzen 9")) << "a blank is not dropped, only collapsed";
    EXPECT_FALSE(same_cpu_name("own cpu", "Own CPU")) << "case still counts";
}

}  // namespace
}  // namespace quilvane
