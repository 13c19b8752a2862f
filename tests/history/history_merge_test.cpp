/*
 * Tests merge_history as a pure function on three lists: what the file holds now, what this
 * process last knew of it, and what this process holds after its own changes. The difference
 * between the last two is applied to the first. A table supplies the cases, and one parameterised
 * test compares the whole merged list, order included.
 */
#include "history/history_merge.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace quilvane {
namespace {

// A run told apart by its score alone; equal scores make equal runs.
HistoryEntry r(std::int32_t score) {
    HistoryEntry e;
    e.date = "2025-03-01T08:00:00";
    e.cpu = "Merge CPU";
    e.type = EntryType::multi;
    e.score = score;
    return e;
}

std::vector<HistoryEntry> runs(std::initializer_list<std::int32_t> scores) {
    std::vector<HistoryEntry> list;
    for (const std::int32_t s : scores) {
        list.push_back(r(s));
    }
    return list;
}

// The lists stand in the order of merge_history's arguments, followed by the result.
struct MergeCase {
    const char* name;
    std::vector<HistoryEntry> file, base, mine, expected;
};

class MergeHistory : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeHistory, AppliesThisProcessChangesToTheFile) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(merge_history(c.file, c.base, c.mine), c.expected) << c.name;
}

// Equal runs are counted, not treated as a set. From base {5,5,6} to mine {5,6} one 5 is gone, so
// file {5,5,6,9} loses one 5 and becomes {5,6,9}. From base {1} to mine {1,1} one 1 is new, so
// file {1,1} becomes {1,1,1}.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeHistory,
    ::testing::Values(MergeCase{"unchanged file: mine as it is", runs({1, 2}), runs({1, 2}),
                                runs({1, 2, 3}), runs({1, 2, 3})},
                      MergeCase{"both appended: the file's first, then mine", runs({1, 7, 8}),
                                runs({1}), runs({1, 2}), runs({1, 7, 8, 2})},
                      MergeCase{"a deletion removes one equal run only", runs({5, 5, 6, 9}),
                                runs({5, 5, 6}), runs({5, 6}), runs({5, 6, 9})},
                      MergeCase{"delete all keeps what others added", runs({1, 2, 3, 4}),
                                runs({1, 2}), runs({}), runs({3, 4})},
                      MergeCase{"a run deleted by both is not deleted twice", runs({2, 3}),
                                runs({1, 2, 3}), runs({2, 3}), runs({2, 3})},
                      MergeCase{"another's deletion stays deleted", runs({1, 3}), runs({1, 2, 3}),
                                runs({1, 2, 3, 4}), runs({1, 3, 4})},
                      MergeCase{"the file's order is kept", runs({9, 3, 7}), runs({3}),
                                runs({3, 1}), runs({9, 3, 7, 1})},
                      MergeCase{"an unseen file: mine added after it", runs({4, 5}), runs({}),
                                runs({1}), runs({4, 5, 1})},
                      MergeCase{"the same run recorded twice stays twice", runs({1, 1}), runs({1}),
                                runs({1, 1}), runs({1, 1, 1})}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // differ between cases, so two descriptions may not differ in punctuation alone.
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c) {
            // The cast is needed because std::isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

}  // namespace
}  // namespace quilvane
