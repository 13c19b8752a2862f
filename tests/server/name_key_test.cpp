// Processor names as keys, the characters refused in shown texts, the networks that confirm
// a name, and the names held for the operator's review.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/api/network_key.h"
#include "server/results/name_characters.h"
#include "server/results/network_group.h"
#include "server/results/robust_ranking.h"
#include "server/results/submission.h"

namespace quilvane {
namespace {

using Status = ParsedSubmission::Status;

// The key folds case, runs of blanks, fullwidth forms, combining marks and invisible characters,
// so that spellings which look the same are counted as one processor.
TEST(ProcessorNameKey, LookAlikeSpellingsShareTheKeyOfThePlainName) {
    const std::string plain = processor_name_key("Ryzen 9 7950X");
    EXPECT_EQ(plain, "ryzen 9 7950x");
    // Some literals are split in two because a hex escape takes as many hex digits as follow it:
    // written in one piece, \xA0 before 7950X would swallow the digits 7950.
    const std::vector<std::string> look_alikes = {
        "RYZEN 9 7950X",
        "Ryzen  9\xC2\xA0"
        "7950X",  // two blanks, no-break space
        "\xEF\xBC\xB2\xEF\xBD\x99\xEF\xBD\x9A\xEF\xBD\x85\xEF\xBD\x8E 9 7950X",  // fullwidth
        "Ryzen\xCC\x81 9 7950X",      // combining acute accent
        "Ryzen 9 7950X\xEF\xB8\x8F",  // variation selector 16
        "Ryzen\xE3\x85\xA4 9 7950X",  // Hangul filler U+3164
        "Ryzen \xE2\xA0\x80"
        "9 7950X",                                // blank Braille pattern U+2800
        "Ry\xCD\x8Fzen 9 7950X",                  // combining grapheme joiner
        "Ryzen\xE1\x85\x9F 9\xE1\x85\xA0 7950X",  // Hangul fillers U+115F, U+1160
    };
    for (const std::string& name : look_alikes) {
        EXPECT_EQ(processor_name_key(name), plain) << name;
    }
    // Folding must not go too far: a name with further visible letters is another processor and
    // needs its own key.
    EXPECT_NE(processor_name_key("Ryzen 9 7950X3D"), plain);
    EXPECT_EQ(processor_name_key("\xE2\xA0\x80\xE3\x85\xA4"), "") << "nothing visible is left";
}

// The submission parser refuses hidden characters even though the key would drop them. A word may
// not mix scripts such as Latin and Cyrillic, but separate words may differ, and kana may stand
// beside Han.
TEST(ProcessorNameKey, HiddenCharactersAndMixedScriptsAreRefusedWithTheirReason) {
    struct Case {
        const char* label;
        std::string cpu_name;
        std::string error;  // empty: accepted
    };
    // The message names the character that gives the name away. In a mixed word that is the first
    // one to leave the script the word began with: the Cyrillic e, U+0435, after Latin "Ryz", but
    // the Latin M, U+004D, after a Greek alpha. The scripts are listed in the order they appear.
    const std::vector<Case> cases = {
        {"Hangul filler", "Ryzen\xE3\x85\xA4 9",
         "cpu_name must not contain invisible or text-direction characters (U+3164)"},
        {"Hangul choseong filler", "Ryzen\xE1\x85\x9F",
         "cpu_name must not contain invisible or text-direction characters (U+115F)"},
        {"Hangul jungseong filler", "Ryzen\xE1\x85\xA0",
         "cpu_name must not contain invisible or text-direction characters (U+1160)"},
        {"blank Braille pattern", "Ryzen \xE2\xA0\x80",
         "cpu_name must not contain invisible or text-direction characters (U+2800)"},
        {"variation selector", "Ryzen\xEF\xB8\x8F",
         "cpu_name must not contain invisible or text-direction characters (U+FE0F)"},
        {"combining grapheme joiner", "Ry\xCD\x8Fzen",
         "cpu_name must not contain invisible or text-direction characters (U+034F)"},
        {"Cyrillic e in a Latin word", "Ryz\xD0\xB5n 9 7950X",
         "cpu_name must not mix scripts within a word (Latin and Cyrillic, U+0435)"},
        {"Greek alpha in a Latin word", "\xCE\x91MD Ryzen",
         "cpu_name must not mix scripts within a word (Greek and Latin, U+004D)"},
        {"Cyrillic word beside a Latin one",
         "\xD0\x91\xD0\xB0\xD0\xB9\xD0\xBA\xD0\xB0\xD0\xBB-\xD0\x9C "
         "BE-M1000",
         ""},
        {"Japanese kana with Han",
         "\xE3\x82\xA4\xE3\x83\xB3\xE3\x83\x86\xE3\x83\xAB\xE7\xAC\xAC"
         "12\xE4\xB8\x96\xE4\xBB\xA3",
         ""},
        {"fullwidth Latin", "\xEF\xBC\xB2yzen", ""},
        {"accent on a Latin letter", "Ryz\xC3\xA9n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The name goes into the JSON as raw bytes, so a case may not use a quote or a backslash
        // without escaping it for JSON.
        const std::string body = std::string(R"({"cpu_name":")") + c.cpu_name +
                                 R"(","score":1000,"threads":1,"type":"single"})";
        const ParsedSubmission parsed = parse_submission(body);
        // The expected status follows from the expected message, so a case states its outcome only
        // once.
        EXPECT_EQ(parsed.status, c.error.empty() ? Status::valid : Status::invalid);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(SubmissionRecord, ShownTextsRefuseHiddenCharactersAndZeroProcessorsMeanUnknown) {
    // A valid record with the changes added; 8 threads unless the changes give their own (a
    // key given twice is refused).
    const auto record = [](const std::string& changes) {
        // The search includes the quotation marks, so it finds the key itself and not a longer key
        // that merely contains the word.
        const std::string threads =
            changes.find(R"("threads")") == std::string::npos ? R"("threads":8,)" : "";
        // The score agrees with the time, 300000 / 50.0 = 6000. The changes are appended after the
        // last field, so each must begin with a comma.
        return R"({"cpu_name":"Zen","score":6000,)" + threads +
               R"("type":"multi","score_version":2,"time_seconds":50.0,"valid":true)" + changes +
               "}";
    };
    struct Case {
        const char* label;
        std::string body;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"os name with a right-to-left override", record(R"(,"os_name":"Windows \u202E11")"),
         "os_name must not contain invisible or text-direction characters (U+202E)"},
        {"os name with a Hangul filler", record(R"(,"os_name":"Linux\u3164")"),
         "os_name must not contain invisible or text-direction characters (U+3164)"},
        {"program version with a zero-width space", record(R"(,"program_version":"2.\u200B1")"),
         "program_version must not contain invisible or text-direction characters (U+200B)"},
        {"processors unknown", record(R"(,"logical_processors":0,"physical_cores":0)"), ""},
        {"processors unknown, many threads", record(R"(,"logical_processors":0,"threads":4096)"),
         ""},
        {"more threads than processors", record(R"(,"logical_processors":4)"),
         "threads must not exceed logical_processors"},
        {"processors beyond the Windows maximum", record(R"(,"logical_processors":4097)"),
         "logical_processors must be an integer from 0 to 4096"},
        {"threads beyond the Windows maximum", record(R"(,"threads":4097)"),
         "threads must be an integer from 1 to 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedSubmission parsed = parse_submission(c.body);
        EXPECT_EQ(parsed.status, c.error.empty() ? Status::valid : Status::invalid);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(NetworkGroup, SmallNetworksCountAsTheirWiderOne) {
    struct Case {
        std::string network;
        std::string group;
    };
    const std::vector<Case> cases = {
        {"203.0.113.0/24", "203.0.0.0/16"},       {"203.0.114.0/24", "203.0.0.0/16"},
        {"2001:db8:1:2::/64", "2001:db8:1::/48"}, {"2001:db8:1:ffff::/64", "2001:db8:1::/48"},
        {"2001:db8:2:1::/64", "2001:db8:2::/48"}, {"before-upgrade-7", "before-upgrade-7"},
        {"203.0.113.0/xx", "203.0.113.0/xx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(network_group(c.network, 16, 48), c.group) << c.network;
    }
    EXPECT_EQ(network_group("203.0.113.0/24", 24, 64), "203.0.113.0/24") << "prefix as stored";
    EXPECT_EQ(network_group("203.0.113.0/24", 8, 64), "203.0.0.0/8");
}

TEST(HideNetwork, OnlyAStoredNetworkOrOneAddressIsAccepted) {
    struct Case {
        std::string text;
        std::optional<std::string> network;
    };
    const std::vector<Case> cases = {
        {"203.0.113.7", "203.0.113.0/24"},
        {"203.0.113.0/24", "203.0.113.0/24"},
        {"203.0.113.9/24", "203.0.113.0/24"},
        {"2001:db8:1:2::7", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::/64", "2001:db8:1:2::/64"},
        {"127.0.0.0/16", std::nullopt},
        {"203.0.113.0/25", std::nullopt},
        {"2001:db8::/48", std::nullopt},
        {"203.0.113.0/", std::nullopt},
        {"example.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hide_network_of(c.text), c.network) << c.text;
    }
}

// Totals of processor cpu from n networks of its own, each at score.
void add_networks(std::vector<NetworkTotal>& totals, const std::string& cpu, int n,
                  std::int64_t score, int first_octet) {
    for (int i = 0; i < n; ++i) {
        totals.push_back(
            {cpu, std::to_string(first_octet) + "." + std::to_string(i) + ".0.0/24", score, 1});
    }
}

// Keeps the order of the rows, so comparing the names also checks the ranking's order.
std::vector<std::string> names_of(const std::vector<RankingRow>& rows) {
    std::vector<std::string> names;
    for (const RankingRow& row : rows) {
        names.push_back(row.cpu);
    }
    return names;
}

TEST(SplitRanking, AGrownRankingHoldsUnapprovedNamesThatWouldReachTheTop) {
    const SubmitPolicy policy;  // three networks confirm; the first 10 places are reviewed
    std::vector<NetworkTotal> totals;
    RankingNames names;
    // Nine approved processors with scores 1000 to 1008, each confirmed by three networks under
    // its own first octet.
    for (int i = 0; i < 9; ++i) {
        const std::string cpu = "real " + std::to_string(i);
        add_networks(totals, cpu, 3, 1000 + i, 10 + i);
        names.approved.insert(cpu);
    }
    add_networks(totals, "fake", 3, 9000, 100);
    // Nine processors and a tenth: a young ranking ranks by confirmation alone.
    EXPECT_EQ(split_ranking(totals, names, policy, kMaxRankingRows).ranked.front().cpu, "fake");

    // From here the ranking has ten approved processors, and the unapproved fake, whose 9000 would
    // put it first, is held instead of ranked.
    add_networks(totals, "real 9", 3, 1009, 30);
    names.approved.insert("real 9");
    add_networks(totals, "slow", 3, 10, 40);       // confirmed, below the first 10
    add_networks(totals, "lonely", 2, 99999, 50);  // not confirmed
    const RankingSplit split = split_ranking(totals, names, policy, kMaxRankingRows);
    EXPECT_EQ(names_of(split.held), std::vector<std::string>{"fake"});
    // Ten real names and slow. The held fake and the unconfirmed lonely are left out, whatever
    // their scores.
    EXPECT_EQ(split.ranked.size(), 11u);
    EXPECT_EQ(split.ranked.front().cpu, "real 9");
    EXPECT_EQ(split.ranked.back().cpu, "slow") << "lower places are decided by confirmation";
    EXPECT_EQ(names_of(split.newcomers), std::vector<std::string>{"lonely"});

    // Approved, it ranks, under the spelling the operator approved.
    names.approved.insert("fake");
    // The spelling changes only what is shown; approval still goes by the name used in the totals.
    names.spellings["fake"] = "Fake Approved";
    EXPECT_EQ(split_ranking(totals, names, policy, kMaxRankingRows).ranked.front().cpu,
              "Fake Approved");
    // With the review off, confirmation alone decides.
    names.approved.erase("fake");
    SubmitPolicy open = policy;
    open.review_top = 0;
    EXPECT_TRUE(split_ranking(totals, names, open, kMaxRankingRows).held.empty());
}

TEST(SplitRanking, NetworksInsideOneWiderNetworkConfirmOnce) {
    const SubmitPolicy policy;
    // The scores are equal, so only the number of separate networks decides. The first two names
    // have three networks each, but all inside one /16 or one /48, which makes one confirmation;
    // the last has three different /48s and reaches the three needed.
    const std::vector<NetworkTotal> totals = {
        {"same /16", "198.51.1.0/24", 100, 1},       {"same /16", "198.51.2.0/24", 100, 1},
        {"same /16", "198.51.3.0/24", 100, 1},       {"same /48", "2001:db8:5:1::/64", 100, 1},
        {"same /48", "2001:db8:5:2::/64", 100, 1},   {"same /48", "2001:db8:5:3::/64", 100, 1},
        {"three /48s", "2001:db8:6:1::/64", 100, 1}, {"three /48s", "2001:db8:7:1::/64", 100, 1},
        {"three /48s", "2001:db8:8:1::/64", 100, 1},
    };
    const RankingSplit split = split_ranking(totals, {}, policy, kMaxRankingRows);
    EXPECT_EQ(names_of(split.ranked), std::vector<std::string>{"three /48s"});
    EXPECT_EQ(names_of(split.newcomers), (std::vector<std::string>{"same /16", "same /48"}));
}

TEST(Outliers, TheWindowAndTheSingleCoreBound) {
    // The window is 30 percent either side of 1000, so 700 to 1300, with both ends still inside.
    EXPECT_FALSE(is_outlier(1300, 1000, 30));
    EXPECT_TRUE(is_outlier(1301, 1000, 30));
    EXPECT_FALSE(is_outlier(700, 1000, 30));
    EXPECT_TRUE(is_outlier(699, 1000, 30));
    EXPECT_FALSE(is_outlier(5, 0, 30)) << "nothing established yet";
    // 16 threads of a 1000 single-core figure: up to 16 × 1000 × 1.5.
    EXPECT_FALSE(exceeds_single_core_bound(24000, 16, 1000));
    EXPECT_TRUE(exceeds_single_core_bound(24001, 16, 1000));
    EXPECT_FALSE(exceeds_single_core_bound(99999, 16, 0)) << "no single-core figure";
}

}  // namespace
}  // namespace quilvane
