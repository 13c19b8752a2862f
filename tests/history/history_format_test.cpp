/*
 * Pins the text form of the run history in both directions. Entries go through serialize_history
 * to exact text, and texts go through parse_history to entries or to nothing when the file is
 * refused. Round trips join the two, so that what a save writes is accepted and equal on the next
 * load. The table of read cases fixes which values are converted, which take defaults and which
 * make the reader refuse the file.
 */
#include "history/history_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace quilvane {
namespace {

// The base entry of the writing tests. Resolution, samples and score version are left at
// HistoryEntry's defaults, which the first test expects as 1920 by 1080, 128 and 2, so changing a
// default changes that expected text. The load and energy figures stay unknown and busy stays
// unset.
HistoryEntry multi_run() {
    HistoryEntry e;
    e.date = "2025-01-31T09:15:42";
    e.cpu = "Test CPU";
    e.type = EntryType::multi;
    e.score = 811;
    e.time_seconds = 369.5;
    e.threads = 16;
    return e;
}

// Gives each text a fresh stream, read from its start. An empty optional means the text was
// refused, which differs from a history without runs.
std::optional<std::vector<HistoryEntry>> parse_text(const std::string& text) {
    std::istringstream in(text);
    return parse_history(in);
}

TEST(HistoryFormat, WritesSortedKeysIndentedByTwoWithoutFinalLineBreak) {
    const std::string expected =
        "{\n"
        "  \"runs\": [\n"
        "    {\n"
        "      \"cpu\": \"Test CPU\",\n"
        "      \"date\": \"2025-01-31T09:15:42\",\n"
        "      \"resolution_h\": 1080,\n"
        "      \"resolution_w\": 1920,\n"
        "      \"samples\": 128,\n"
        "      \"score\": 811,\n"
        "      \"score_version\": 2,\n"
        "      \"threads\": 16,\n"
        "      \"time_seconds\": 369.5,\n"
        "      \"type\": \"multi\"\n"
        "    }\n"
        "  ]\n"
        "}";
    // The comparison covers the whole text, so a new key that is written by default, another order
    // or a final line break fails here.
    EXPECT_EQ(serialize_history({multi_run()}, "\n"), expected);
}

TEST(HistoryFormat, LoadFiguresAreAddedOnlyWhenKnownAndBusyOnlyWhenSet) {
    HistoryEntry clean = multi_run();
    clean.other_load_percent = 1.5;
    HistoryEntry busy = clean;
    busy.other_load_percent = 48.0;
    busy.busy = true;
    const std::string unknown = serialize_history({multi_run()}, "\n");
    const std::string clean_text = serialize_history({clean}, "\n");
    const std::string busy_text = serialize_history({busy}, "\n");
    EXPECT_EQ(unknown.find("other_load_percent"), std::string::npos);
    EXPECT_EQ(clean_text.find("busy"), std::string::npos);
    // The comma and line break belong to the searched text: keys are sorted, so another key
    // follows this one. They also show that the number ends there, without further digits.
    EXPECT_NE(clean_text.find("\"other_load_percent\": 1.5,\n"), std::string::npos) << clean_text;
    EXPECT_NE(busy_text.find("\"busy\": true,\n"), std::string::npos) << busy_text;
}

TEST(HistoryFormat, EnergyFiguresAreWrittenOnlyWhenKnown) {
    HistoryEntry measured = multi_run();
    // The three figures agree with the base run: 14780 J over 369.5 s is 40 W, and 811 points at
    // 40 W is 20.275 points per watt. They are set by hand here; the test looks at how they are
    // written, not at how they are worked out.
    measured.energy_joules = 14780.0;
    measured.average_watts = 40.0;
    measured.points_per_watt = 20.275;
    const std::string unknown = serialize_history({multi_run()}, "\n");
    const std::string text = serialize_history({measured}, "\n");
    for (const char* key : {"energy_joules", "average_watts", "points_per_watt"}) {
        EXPECT_EQ(unknown.find(key), std::string::npos) << key;
    }
    EXPECT_NE(text.find("\"average_watts\": 40.0,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"energy_joules\": 14780.0,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"points_per_watt\": 20.275,\n"), std::string::npos) << text;
}

TEST(HistoryFormat, EmptyHistoryIsThreeLines) {
    EXPECT_EQ(serialize_history({}, "\n"), "{\n  \"runs\": []\n}");
    EXPECT_EQ(serialize_history({}, "\r\n"), "{\r\n  \"runs\": []\r\n}");
}

// The expected text is built from the line feed form, so the two forms may differ in their line
// breaks and in nothing else. Two records are used so that the break between records is covered
// too.
TEST(HistoryFormat, CrLfLineBreaksReplaceEveryLineFeed) {
    const std::string lf = serialize_history({multi_run(), multi_run()}, "\n");
    const std::string crlf = serialize_history({multi_run(), multi_run()}, "\r\n");
    std::string expected;
    for (char c : lf) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(crlf, expected);
}

TEST(HistoryFormat, NumbersKeepTheirJsonKinds) {
    HistoryEntry e = multi_run();
    // A whole number held as a double keeps its ".0", while the integer score has none. The second
    // value, 0.1, has no exact binary form and must still come out as the short text 0.1 and not
    // as a long row of digits.
    e.time_seconds = 100.0;
    const std::string text = serialize_history({e}, "\n");
    EXPECT_NE(text.find("\"time_seconds\": 100.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"score\": 811,"), std::string::npos) << text;
    e.time_seconds = 0.1;
    EXPECT_NE(serialize_history({e}, "\n").find("\"time_seconds\": 0.1,"), std::string::npos);
}

TEST(HistoryFormat, NonAsciiTextIsWrittenAsRawUtf8) {
    HistoryEntry e = multi_run();
    e.cpu = "Prozessor \xC3\xBC \xE2\x84\xA2";
    const std::string text = serialize_history({e}, "\n");
    EXPECT_NE(text.find("\"cpu\": \"Prozessor \xC3\xBC \xE2\x84\xA2\""), std::string::npos);
}

TEST(HistoryFormat, InvalidUtf8IsReplacedInsteadOfFailingTheSave) {
    HistoryEntry e = multi_run();
    // The byte FF cannot occur in UTF-8. It is replaced by EF BF BD, the encoding of the
    // replacement character U+FFFD, and the text around it is kept. The JSON library's default
    // would be to throw, and the save would fail over one name.
    e.cpu = "bad \xFF byte";
    const std::string text = serialize_history({e}, "\n");
    EXPECT_NE(text.find("\"cpu\": \"bad \xEF\xBF\xBD byte\""), std::string::npos) << text;
    EXPECT_TRUE(parse_text(text).has_value());
}

TEST(HistoryFormat, NonFiniteTimeIsWrittenAsZeroSoTheFileStaysReadable) {
    HistoryEntry e = multi_run();
    // JSON has no infinity, and the library writes such a number as null. The reader refuses null
    // where it expects a number, and one refused record loses the whole history, so a zero is
    // written instead.
    e.time_seconds = std::numeric_limits<double>::infinity();
    const auto back = parse_text(serialize_history({e}, "\n"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at(0).time_seconds, 0.0);
}

TEST(HistoryFormat, ReadsBackWhatItWritesWithEitherLineBreak) {
    HistoryEntry odd = multi_run();
    odd.type = EntryType::single;
    // The reader checks kinds and not plausibility: a negative score, a width of 1 and a date that
    // is no date come back unchanged.
    odd.score = -5;
    // A neighbour of 86.8 among the doubles. Written with 15 digits it would become 86.8 and the
    // entries would no longer be equal.
    odd.time_seconds = 86.80000000000001;
    odd.resolution_w = 1;
    odd.date = "short";
    HistoryEntry busy = multi_run();
    busy.other_load_percent = 48.25;
    busy.busy = true;
    HistoryEntry clean = multi_run();
    // A load of zero is a known figure and must come back as 0.0, not as unknown.
    clean.other_load_percent = 0.0;
    clean.energy_joules = 1234.5;
    clean.average_watts = 3.340999;
    clean.points_per_watt = 242.7;
    const std::vector<HistoryEntry> entries{multi_run(), odd, busy, clean};
    for (const char* line_break : {"\n", "\r\n"}) {
        const auto back = parse_text(serialize_history(entries, line_break));
        ASSERT_TRUE(back.has_value()) << line_break;
        EXPECT_EQ(*back, entries);
    }
}

// Records are written as {"runs":[<record>]} around the given member text.
std::string with_record(const std::string& members) {
    // The members go in without their own braces: an empty text gives {"runs":[{}]}, and "score":1
    // gives {"runs":[{"score":1}]}.
    return "{\"runs\":[{" + members + "}]}";
}

struct ReadCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // The complete file text, so that cases can also break the structure around the record.
    std::string text;
    // Field values of the single record expected, or nothing for a rejected file.
    std::optional<HistoryEntry> expected;
};

// A record as read from a file written before score versions existed.
HistoryEntry unversioned_entry() {
    HistoryEntry e;
    // A new HistoryEntry carries version 2, so the 1 has to be set by hand. The reader must do the
    // same for a record without the key.
    e.score_version = 1;
    return e;
}

// Builds the expected entry from the unversioned defaults plus the fields a case changes. It takes
// a plain function pointer, so the lambdas passed to it cannot capture anything.
HistoryEntry entry_with(void (*change)(HistoryEntry&)) {
    HistoryEntry e = unversioned_entry();
    change(e);
    return e;
}

class HistoryReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HistoryReadCases, ReadsOrRejects) {
    const ReadCase& c = GetParam();
    const auto result = parse_text(c.text);
    // No expected entry means that the file must be refused, not that it reads as an empty
    // history.
    if (!c.expected) {
        EXPECT_FALSE(result.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(result.has_value()) << c.text;
    // An ASSERT, since front() on an empty vector is undefined.
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->front(), *c.expected);
}

// Integer fields accept other JSON numbers and booleans: 1234.9 reads as 1234, -3.7 as -3 and true
// as 1. Strings and null are refused, and so are numbers that do not fit 32 bits, such as
// 3000000000 against a maximum of 2147483647. The busy flag is stricter and takes no number, not
// even 1. Missing and unknown keys do no harm, and reading stops after the first complete JSON
// value, so text behind it is not looked at.
INSTANTIATE_TEST_SUITE_P(
    Records, HistoryReadCases,
    ::testing::Values(
        ReadCase{"missing_keys_take_defaults", with_record(""), unversioned_entry()},
        ReadCase{"score_version_is_kept", with_record("\"score_version\":3"),
                 entry_with([](HistoryEntry& e) { e.score_version = 3; })},
        ReadCase{"score_version_as_string_is_refused", with_record("\"score_version\":\"2\""),
                 std::nullopt},
        ReadCase{"fraction_truncates_toward_zero", with_record("\"score\":1234.9"),
                 entry_with([](HistoryEntry& e) { e.score = 1234; })},
        ReadCase{"negative_fraction_truncates_toward_zero", with_record("\"threads\":-3.7"),
                 entry_with([](HistoryEntry& e) { e.threads = -3; })},
        ReadCase{"booleans_read_as_one_and_zero",
                 with_record("\"samples\":true,\"resolution_w\":false"),
                 entry_with([](HistoryEntry& e) {
                     e.samples = 1;
                     e.resolution_w = 0;
                 })},
        ReadCase{"integer_time_reads_as_double", with_record("\"time_seconds\":5"),
                 entry_with([](HistoryEntry& e) { e.time_seconds = 5.0; })},
        ReadCase{"unknown_keys_are_ignored", with_record("\"gpu\":\"x\",\"type\":\"single\""),
                 entry_with([](HistoryEntry& e) { e.type = EntryType::single; })},
        ReadCase{"scaling_point", with_record("\"type\":\"scaling\""),
                 entry_with([](HistoryEntry& e) { e.type = EntryType::scaling; })},
        // Another type would be shown and counted as something it is not.
        ReadCase{"unknown_type_is_refused", with_record("\"type\":\"stress\""), std::nullopt},
        ReadCase{"type_is_matched_exactly", with_record("\"type\":\"Single\""), std::nullopt},
        ReadCase{"type_must_be_a_string", with_record("\"type\":1"), std::nullopt},
        ReadCase{"busy_run_with_its_load", with_record("\"busy\":true,\"other_load_percent\":48"),
                 entry_with([](HistoryEntry& e) {
                     e.busy = true;
                     // The file holds the integer 48, which the reader turns into a double.
                     e.other_load_percent = 48.0;
                 })},
        ReadCase{"busy_must_be_a_boolean", with_record("\"busy\":1"), std::nullopt},
        ReadCase{"energy_figures",
                 with_record("\"energy_joules\":900,\"average_watts\":30.5,"
                             "\"points_per_watt\":12"),
                 entry_with([](HistoryEntry& e) {
                     e.energy_joules = 900.0;
                     e.average_watts = 30.5;
                     e.points_per_watt = 12.0;
                 })},
        ReadCase{"energy_must_be_a_number", with_record("\"energy_joules\":\"900\""), std::nullopt},
        ReadCase{"unknown_energy_is_absent_not_null", with_record("\"average_watts\":null"),
                 std::nullopt},
        ReadCase{"load_must_be_a_number", with_record("\"other_load_percent\":\"48\""),
                 std::nullopt},
        ReadCase{"digits_in_a_string_are_not_a_score", with_record("\"score\":\"1234\""),
                 std::nullopt},
        ReadCase{"null_is_refused", with_record("\"threads\":null"), std::nullopt},
        ReadCase{"number_is_not_a_string", with_record("\"cpu\":5"), std::nullopt},
        ReadCase{"time_as_string_is_refused", with_record("\"time_seconds\":\"1.5\""),
                 std::nullopt},
        ReadCase{"score_beyond_32_bits_is_refused", with_record("\"score\":3000000000"),
                 std::nullopt},
        ReadCase{"float_beyond_32_bits_is_refused", with_record("\"score\":1e12"), std::nullopt},
        ReadCase{"record_that_is_not_an_object", "{\"runs\":[5]}", std::nullopt},
        ReadCase{"top_level_array", "[{\"runs\":[]}]", std::nullopt},
        ReadCase{"runs_as_object", "{\"runs\":{}}", std::nullopt},
        ReadCase{"no_runs_key", "{\"other\":[]}", std::nullopt},
        ReadCase{"malformed_json", "{\"runs\":[", std::nullopt},
        ReadCase{"comments_are_not_json", "// note\n{\"runs\":[{}]}", std::nullopt},
        ReadCase{"empty_file", "", std::nullopt},
        ReadCase{"text_after_the_value_is_ignored", "{\"runs\":[{}]} trailing ] garbage",
                 unversioned_entry()},
        ReadCase{"extra_top_level_keys", "{\"version\":3,\"runs\":[{}]}", unversioned_entry()},
        ReadCase{"crlf_line_breaks", "{\r\n  \"runs\": [\r\n    {}\r\n  ]\r\n}",
                 unversioned_entry()}),
    [](const ::testing::TestParamInfo<ReadCase>& param_info) { return param_info.param.name; });

TEST(HistoryFormat, UnversionedRecordsStayVersionOneThroughASave) {
    // A file from before score versions: its runs must not turn into current
    // ones when the next save writes the key.
    const auto old = parse_text(
        "{\"runs\":[{\"type\":\"single\",\"score\":500},"
        "{\"type\":\"single\",\"score\":600,\"score_version\":2}]}");
    ASSERT_TRUE(old.has_value());
    const std::string saved = serialize_history(*old, "\n");
    // The first record had no version and must now carry an explicit 1. Had the reader left the
    // default of 2 in place, this save would have made the old run a current one for good.
    EXPECT_NE(saved.find("\"score_version\": 1,"), std::string::npos) << saved;
    const auto back = parse_text(saved);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ(back->at(0).score_version, 1);
    // The second record shows that the version is taken record by record: a 2 in the same file is
    // kept.
    EXPECT_EQ(back->at(1).score_version, 2);
    EXPECT_EQ(*back, *old);
}

TEST(HistoryFormat, OneBadRecordRejectsTheWholeHistory) {
    // The records on either side of the bad one are valid, yet nothing is returned. The caller
    // gets a refusal and not a shortened list that looks complete.
    EXPECT_FALSE(parse_text("{\"runs\":[{\"score\":1},{\"score\":\"2\"},{\"score\":3}]}"));
}

}  // namespace
}  // namespace quilvane
