#include "history/history_merge.h"

#include <algorithm>
#include <cstddef>

namespace quilvane {
namespace {

// The entries of `from` that `minus` does not account for, each entry of
// `minus` accounting for one equal entry of `from`; `from`'s order kept.
// Quadratic only in the differing tail: the common prefix (all of it, as a
// rule) is skipped first.
std::vector<HistoryEntry> multiset_difference(const std::vector<HistoryEntry>& from,
                                              const std::vector<HistoryEntry>& minus) {
    const auto [from_rest, minus_rest] = std::ranges::mismatch(from, minus);
    std::vector<bool> used(static_cast<std::size_t>(minus.end() - minus_rest), false);
    std::vector<HistoryEntry> left;
    for (auto it = from_rest; it != from.end(); ++it) {
        bool matched = false;
        for (std::size_t i = 0; i < used.size() && !matched; ++i) {
            if (!used[i] && minus_rest[static_cast<std::ptrdiff_t>(i)] == *it) {
                used[i] = true;
                matched = true;
            }
        }
        if (!matched) {
            left.push_back(*it);
        }
    }
    return left;
}

}  // namespace

std::vector<HistoryEntry> merge_history(const std::vector<HistoryEntry>& file,
                                        const std::vector<HistoryEntry>& base,
                                        const std::vector<HistoryEntry>& mine) {
    const std::vector<HistoryEntry> deleted = multiset_difference(base, mine);
    const std::vector<HistoryEntry> added = multiset_difference(mine, base);
    std::vector<HistoryEntry> merged = multiset_difference(file, deleted);
    merged.insert(merged.end(), added.begin(), added.end());
    return merged;
}

}  // namespace quilvane
