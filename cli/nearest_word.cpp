/*
 * Suggests the candidate closest to a mistyped word by filling an edit-distance table for each one
 * and keeping the smallest result, provided it is within a limit that grows with the word's
 * length.
 */
#include "cli/nearest_word.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace quilvane {
namespace {

// Edits (insert, delete, replace, swap of neighbours) that turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // d[i][j] is the distance between the first i letters of `a` and the first j of `b`; row and
    // column 0 stand for an empty prefix.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= m; ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours costs one edit: "rnu" to "run" gives 1 here, not the 2 of two
            // replacements.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

}  // namespace

std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates) {
    const std::size_t allowed = std::max<std::size_t>(word.size() > 5 ? 2 : 1, word.size() / 3);
    std::size_t best = std::numeric_limits<std::size_t>::max();
    std::string nearest;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = edit_distance(word, candidate);
        // On a tie the earlier candidate stays.
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return best <= allowed ? nearest : std::string();
}

}  // namespace quilvane
