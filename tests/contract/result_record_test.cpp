/*
 * Holds the kRecordFields table to its rules: distinct keys and labels, well-formed key names, and
 * a fixed set of base fields.
 */
#include "contract/result_record.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quilvane {
namespace {

TEST(ResultRecord, KeysAndLabelsAreUniqueAndDescribed) {
    std::set<std::string_view> keys;
    std::set<std::string_view> labels;
    for (const RecordFieldInfo& info : kRecordFields) {
        EXPECT_TRUE(keys.insert(info.key).second) << "key given twice: " << info.key;
        EXPECT_TRUE(labels.insert(info.label).second) << "label given twice: " << info.label;
        EXPECT_FALSE(info.meaning.empty()) << info.key;
        // Keys double as column names in SQL and CSV: lower-case words joined by '_'.
        ASSERT_FALSE(info.key.empty());
        for (const char c : info.key) {
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << info.key;
        }
        // Keys are unique, so a field listed in two rows fails here: record_key can match only one
        // of them.
        EXPECT_EQ(record_key(info.field), info.key);
    }
}

TEST(ResultRecord, TheBaseFieldsAreTheFourKeysEveryClientSends) {
    std::set<std::string> base;
    for (const RecordFieldInfo& info : kRecordFields) {
        if (info.base) {
            base.insert(std::string(info.key));
            // A base field must also be kept; the reverse is not required.
            EXPECT_TRUE(info.kept) << info.key;
        }
    }
    // Sets compare in sorted order, so table rows may move, but adding, dropping or renaming a
    // base key fails.
    EXPECT_EQ(base, (std::set<std::string>{"cpu_name", "score", "threads", "type"}));
}

}  // namespace
}  // namespace quilvane
