/*
 * Feeds request bodies to parse_submission and checks the status and the exact error text that
 * come back, then tests the ranking-type and text helpers on their own. Three tests run tables of
 * BodyCase rows through the same loop, so a new rule can often be covered by one more row. Two
 * builders make many of the bodies: body_with_name varies the name in a four-key body, record_with
 * varies a versioned one. Both start from values the parser accepts, so a refusal comes from the
 * part a row changes. Error texts are compared whole, so rewording one in the parser means
 * changing its rows here.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "server/results/submission.h"
#include "server/results/text_checks.h"

namespace quilvane {
namespace {

using Status = ParsedSubmission::Status;

// One row of a parser table. The loops compare the error for valid rows as well, so an accepted
// body must also leave the error text empty.
struct BodyCase {
    const char* label;
    // An owning string, because many rows build their body at run time from a helper's result.
    std::string body;
    Status status;
    std::string error;  // expected reason when not valid
};

// Pastes json_name in as raw JSON, so the caller supplies the quotes and any escapes. That lets a
// row pass something that is no string at all: body_with_name("12") gives {"cpu_name":12,...}. The
// other three values pass their own checks, which leaves the name as the only possible cause of a
// refusal.
std::string body_with_name(const std::string& json_name) {
    return R"({"cpu_name":)" + json_name + R"(,"score":1000,"threads":1,"type":"single"})";
}

// Covers the four basic keys. Malformed means the text could not be read as JSON at all, bad UTF-8
// and lone surrogates included; invalid means it was read but breaks a rule. A wrong outer type
// such as [] or null is therefore invalid, not malformed.
TEST(SubmissionParser, AnswersEveryBodyWithTheRightOutcome) {
    // The two lengths sit on either side of the 128-byte limit, so an off-by-one in the check
    // fails one of the two rows.
    const std::string name128(128, 'x');
    const std::string name129(129, 'x');
    // The score rows fix both the limits and the order of the checks. The bound is 30000 per
    // thread: 16 threads allow 480000, so 480001 fails, while 4096 threads allow 122880000.
    // 2147483647 is inside the integer range and so fails on the bound, but 2147483648 fails on
    // the range first. 4294968296 is 2^32 + 1000: narrowed to 32 bits before the check it would
    // become 1000 and pass. 1e3 is refused although its value is whole, because the number must be
    // written as an integer.
    const std::vector<BodyCase> cases = {
        {"valid single", R"({"cpu_name":"Ryzen 9","score":1342,"threads":1,"type":"single"})",
         Status::valid, ""},
        {"valid multi", R"({"cpu_name":"Ryzen 9","score":300000,"threads":4096,"type":"multi"})",
         Status::valid, ""},
        {"extra keys are ignored",
         R"({"cpu_name":"a","score":1,"threads":1,"type":"single","x":[]})", Status::valid, ""},
        {"128-byte name", body_with_name("\"" + name128 + "\""), Status::valid, ""},
        {"non-ASCII name", body_with_name("\"Intel\xC2\xAE Core\xE2\x84\xA2 \xF0\x9F\x9A\x80\""),
         Status::valid, ""},
        {"not JSON", "score=1", Status::malformed, "body is not valid JSON"},
        {"empty body", "", Status::malformed, "body is not valid JSON"},
        {"truncated JSON", R"({"cpu_name":"a")", Status::malformed, "body is not valid JSON"},
        {"invalid UTF-8 in a string", body_with_name("\"\xC3\x28\""), Status::malformed,
         "body is not valid JSON"},
        {"lone surrogate escape", body_with_name(R"("\ud800")"), Status::malformed,
         "body is not valid JSON"},
        {"array", "[]", Status::invalid, "body must be a JSON object"},
        {"null", "null", Status::invalid, "body must be a JSON object"},
        {"name missing", R"({"score":1,"threads":1,"type":"single"})", Status::invalid,
         "cpu_name must be a string"},
        {"name a number", body_with_name("12"), Status::invalid, "cpu_name must be a string"},
        {"name empty", body_with_name(R"("")"), Status::invalid,
         "cpu_name must be 1 to 128 bytes of UTF-8"},
        {"name 129 bytes", body_with_name("\"" + name129 + "\""), Status::invalid,
         "cpu_name must be 1 to 128 bytes of UTF-8"},
        {"name only blanks", body_with_name(R"("    ")"), Status::invalid,
         "cpu_name must not be blank"},
        {"name with newline", body_with_name(R"("a\nb")"), Status::invalid,
         "cpu_name must not contain control characters"},
        {"name with NUL", body_with_name(R"("a\u0000b")"), Status::invalid,
         "cpu_name must not contain control characters"},
        {"name with DEL", body_with_name(R"("a\u007fb")"), Status::invalid,
         "cpu_name must not contain control characters"},
        {"name with C1 control", body_with_name(R"("a\u0085b")"), Status::invalid,
         "cpu_name must not contain control characters"},
        {"name with a zero-width space", body_with_name(R"("Intel Core i9\u200b")"),
         Status::invalid,
         "cpu_name must not contain invisible or text-direction characters (U+200B)"},
        {"name with right-to-left override", body_with_name(R"("\u202eUPC esaB")"), Status::invalid,
         "cpu_name must not contain invisible or text-direction characters (U+202E)"},
        {"name with an isolate", body_with_name(R"("Base \u2066CPU")"), Status::invalid,
         "cpu_name must not contain invisible or text-direction characters (U+2066)"},
        {"name with a byte-order mark", body_with_name(R"("\ufeffBase CPU")"), Status::invalid,
         "cpu_name must not contain invisible or text-direction characters (U+FEFF)"},
        {"name with a soft hyphen", body_with_name(R"("Base\u00adCPU")"), Status::invalid,
         "cpu_name must not contain invisible or text-direction characters (U+00AD)"},
        {"name with a line separator", body_with_name(R"("Base\u2028CPU")"), Status::invalid,
         "cpu_name must not contain invisible or text-direction characters (U+2028)"},
        {"name with a paragraph separator", body_with_name(R"("Base\u2029CPU")"), Status::invalid,
         "cpu_name must not contain invisible or text-direction characters (U+2029)"},
        {"name only of wide spaces", body_with_name(R"("\u3000\u00a0")"), Status::invalid,
         "cpu_name must not be blank"},
        {"type missing", R"({"cpu_name":"a","score":1,"threads":1})", Status::invalid,
         "type must be \"single\" or \"multi\""},
        {"type other text", R"({"cpu_name":"a","score":1,"threads":1,"type":"Single"})",
         Status::invalid, "type must be \"single\" or \"multi\""},
        {"type a number", R"({"cpu_name":"a","score":1,"threads":1,"type":1})", Status::invalid,
         "type must be \"single\" or \"multi\""},
        {"score zero", R"({"cpu_name":"a","score":0,"threads":1,"type":"single"})", Status::invalid,
         "score must be an integer from 1 to 2147483647"},
        {"single-core score beyond one thread's bound",
         R"({"cpu_name":"a","score":30001,"threads":1,"type":"single"})", Status::invalid,
         "score must be plausible: at most 30000 per thread"},
        {"single-core score at the bound",
         R"({"cpu_name":"a","score":30000,"threads":1,"type":"single"})", Status::valid, ""},
        {"64 threads may pass the old fixed cap",
         R"({"cpu_name":"a","score":480000,"threads":64,"type":"multi"})", Status::valid, ""},
        {"multi-core score beyond its threads' bound",
         R"({"cpu_name":"a","score":480001,"threads":16,"type":"multi"})", Status::invalid,
         "score must be plausible: at most 30000 per thread"},
        {"the bound scales to the most threads",
         R"({"cpu_name":"a","score":122880000,"threads":4096,"type":"multi"})", Status::valid, ""},
        {"the 32-bit range is still checked by the bound",
         R"({"cpu_name":"a","score":2147483647,"threads":4096,"type":"multi"})", Status::invalid,
         "score must be plausible: at most 30000 per thread"},
        {"score beyond 32 bits",
         R"({"cpu_name":"a","score":2147483648,"threads":4096,"type":"multi"})", Status::invalid,
         "score must be an integer from 1 to 2147483647"},
        {"score negative", R"({"cpu_name":"a","score":-5,"threads":1,"type":"single"})",
         Status::invalid, "score must be an integer from 1 to 2147483647"},
        {"score a fraction", R"({"cpu_name":"a","score":12.5,"threads":1,"type":"single"})",
         Status::invalid, "score must be an integer from 1 to 2147483647"},
        {"score in exponent form", R"({"cpu_name":"a","score":1e3,"threads":1,"type":"single"})",
         Status::invalid, "score must be an integer from 1 to 2147483647"},
        {"score huge",
         R"({"cpu_name":"a","score":99999999999999999999999,"threads":1,"type":"single"})",
         Status::invalid, "score must be an integer from 1 to 2147483647"},
        {"score beyond 32 bits wraps to nothing",
         R"({"cpu_name":"a","score":4294968296,"threads":1,"type":"single"})", Status::invalid,
         "score must be an integer from 1 to 2147483647"},
        {"score a string", R"({"cpu_name":"a","score":"1000","threads":1,"type":"single"})",
         Status::invalid, "score must be an integer from 1 to 2147483647"},
        {"score a boolean", R"({"cpu_name":"a","score":true,"threads":1,"type":"single"})",
         Status::invalid, "score must be an integer from 1 to 2147483647"},
        {"threads zero", R"({"cpu_name":"a","score":5,"threads":0,"type":"single"})",
         Status::invalid, "threads must be an integer from 1 to 4096"},
        {"threads too many", R"({"cpu_name":"a","score":5,"threads":4097,"type":"multi"})",
         Status::invalid, "threads must be an integer from 1 to 4096"},
        {"threads missing", R"({"cpu_name":"a","score":5,"type":"multi"})", Status::invalid,
         "threads must be an integer from 1 to 4096"},
        {"single with two threads", R"({"cpu_name":"a","score":5,"threads":2,"type":"single"})",
         Status::invalid, "threads must be 1 for a single-core run"},
        {"multi with one thread", R"({"cpu_name":"a","score":5,"threads":1,"type":"multi"})",
         Status::invalid, "threads must be at least 2 for a multi-core run"},
    };
    // Every row runs even after a failure, since EXPECT_EQ does not leave the test.
    for (const BodyCase& c : cases) {
        // Adds the row's label to any failure below; without it the message would not tell which
        // body was parsed.
        SCOPED_TRACE(c.label);
        const ParsedSubmission parsed = parse_submission(c.body);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// A versioned body: the four keys plus the record, each case changing one part of it
// (changes are written ",key":value..., and replace the key of the same name: a body never
// gives a key twice).
std::string record_with(const std::string& changes) {
    // The base record agrees with itself: 300000 / 50.0 is 6000, and neither the 8 threads nor the
    // 8 cores exceed the 16 logical processors. A change to one number here has to keep these
    // relations, or rows that expect a valid result will fail.
    nlohmann::json body = nlohmann::json::parse(
        R"({"cpu_name":"Zen","score":6000,"threads":8,"type":"multi","score_version":2,)"
        R"("time_seconds":50.0,"valid":true,"logical_processors":16,"physical_cores":8,)"
        R"("machine_id":"4f1c-77aa","os_name":"Windows 11","program_version":"2.1.0"})");
    // With no changes the base record is used as it stands; there is no leading comma to replace.
    if (!changes.empty()) {
        std::string patch = changes;  // ",key":value... as an object
        // The leading comma becomes the opening brace: ,"score":5999 turns into {"score":5999}.
        // The first character is overwritten whatever it is, so changes must begin with the comma.
        patch.front() = '{';
        patch.push_back('}');
        // Replaces keys that exist and adds those that do not, such as busy. It cannot take a key
        // away, which is why the row without time_seconds spells out its whole body.
        body.update(nlohmann::json::parse(patch));
    }
    return body.dump();
}

// Covers the optional record: how its fields must agree with each other and with the four basic
// keys, then how they arrive in the Submission.
TEST(SubmissionParser, ChecksTheRecordOfAVersionedResult) {
    // The score may differ by one from 300000 / time_seconds: at 50 seconds 5999 and 6001 pass and
    // 6002 does not, and at 10 seconds the expected score would be 30000. With 4 logical
    // processors both the 8 threads and the 8 cores are too many, and the expected text shows that
    // threads are checked first. The load limit is 16 * 100 = 1600 for the base record, so 1600.5
    // fails. Where logical_processors is absent the thread count stands in: 2 threads allow 200
    // but not 201.
    const std::vector<BodyCase> cases = {
        {"whole record", record_with(""), Status::valid, ""},
        {"score one below the time's", record_with(R"(,"score":5999)"), Status::valid, ""},
        {"score one above the time's", record_with(R"(,"score":6001)"), Status::valid, ""},
        {"busy run with its load", record_with(R"(,"busy":true,"other_load_percent":40)"),
         Status::valid, ""},
        {"older score version", record_with(R"(,"score_version":1)"), Status::valid, ""},
        {"score two off the time's", record_with(R"(,"score":6002)"), Status::invalid,
         "score must be 300000 / time_seconds, truncated"},
        {"time of a faster run", record_with(R"(,"time_seconds":10)"), Status::invalid,
         "score must be 300000 / time_seconds, truncated"},
        {"time zero", record_with(R"(,"time_seconds":0)"), Status::invalid,
         "time_seconds must be a positive number"},
        {"time a string", record_with(R"(,"time_seconds":"50")"), Status::invalid,
         "time_seconds must be a positive number"},
        {"image failed its check", record_with(R"(,"valid":false)"), Status::invalid,
         "valid must be true: the rendered image failed its check"},
        {"valid as a number", record_with(R"(,"valid":1)"), Status::invalid,
         "valid must be a boolean"},
        {"unknown score version", record_with(R"(,"score_version":3)"), Status::invalid,
         "score_version must be a known version, 1 to 2"},
        {"score version zero", record_with(R"(,"score_version":0)"), Status::invalid,
         "score_version must be a known version, 1 to 2"},
        {"more threads than processors", record_with(R"(,"logical_processors":4)"), Status::invalid,
         "threads must not exceed logical_processors"},
        {"more cores than processors", record_with(R"(,"physical_cores":32)"), Status::invalid,
         "physical_cores must not exceed logical_processors"},
        {"versioned without time",
         R"({"cpu_name":"a","score":5,"threads":1,"type":"single",)"
         R"("score_version":2,"valid":true})",
         Status::invalid, "a versioned result must carry time_seconds and valid"},
        {"machine id with a slash", record_with(R"(,"machine_id":"../etc")"), Status::invalid,
         "machine_id must be 1 to 64 letters, digits or dashes"},
        {"machine id of 65 characters",
         record_with(R"(,"machine_id":")" + std::string(65, 'a') + "\""), Status::invalid,
         "machine_id must be 1 to 64 letters, digits or dashes"},
        {"os name with a control character", record_with(R"(,"os_name":"Win\u0007")"),
         Status::invalid, "os_name must be 1 to 128 bytes of printable UTF-8"},
        {"program version empty", record_with(R"(,"program_version":"")"), Status::invalid,
         "program_version must be 1 to 64 bytes of printable UTF-8"},
        // The load is in per cent of one logical processor: up to 100 for each of them.
        {"a busy multi-core run beside a one-core hog",
         record_with(R"(,"busy":true,"other_load_percent":115)"), Status::valid, ""},
        {"every processor busy", record_with(R"(,"other_load_percent":1600)"), Status::valid, ""},
        {"load of more processors than the machine has",
         record_with(R"(,"other_load_percent":1600.5)"), Status::invalid,
         "other_load_percent must be a number from 0 to 100 per logical processor"},
        {"unknown processor count: bounded by the threads",
         R"({"cpu_name":"a","score":5,"threads":2,"type":"multi","other_load_percent":200})",
         Status::valid, ""},
        {"unknown processor count, more than the threads",
         R"({"cpu_name":"a","score":5,"threads":2,"type":"multi","other_load_percent":201})",
         Status::invalid,
         "other_load_percent must be a number from 0 to 100 per logical processor"},
        {"negative load", record_with(R"(,"other_load_percent":-1)"), Status::invalid,
         "other_load_percent must be a number from 0 to 100 per logical processor"},
        {"busy as a string", record_with(R"(,"busy":"yes")"), Status::invalid,
         "busy must be a boolean"},
        {"emulated as a number", record_with(R"(,"emulated":1)"), Status::invalid,
         "emulated must be a boolean"},
        {"an emulated run", record_with(R"(,"emulated":true)"), Status::invalid,
         "emulated runs are not ranked: they measure the emulator with the processor"},
        {"a native run that says so", record_with(R"(,"emulated":false)"), Status::valid, ""},
    };
    // The same loop as for the basic keys: status and text are both checked, and a failing row
    // does not stop the rest.
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedSubmission parsed = parse_submission(c.body);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.error, c.error);
    }
    // Parses one accepted record again to look at the stored values, which the table does not do.
    // The base record has no busy key, so it is added here to show that true gets through.
    const ParsedSubmission parsed = parse_submission(record_with(R"(,"busy":true)"));
    // Stops the test here if the body was refused, as the field checks below would then only add
    // misleading failures.
    ASSERT_EQ(parsed.status, Status::valid);
    const Submission& s = parsed.submission;
    EXPECT_EQ(s.score_version, 2);
    // Exact comparison is fine for this value, because 50.0 has an exact binary form.
    EXPECT_EQ(s.time_seconds, 50.0);
    EXPECT_EQ(s.valid, true);
    EXPECT_EQ(s.logical_processors, 16);
    EXPECT_EQ(s.physical_cores, 8);
    EXPECT_EQ(s.machine_id, "4f1c-77aa");
    EXPECT_EQ(s.os_name, "Windows 11");
    EXPECT_EQ(s.program_version, "2.1.0");
    EXPECT_TRUE(s.busy);
    // A body without score_version is marked with kUnversioned, so it can be told apart from the
    // known versions 1 and 2.
    EXPECT_EQ(parse_submission(R"({"cpu_name":"a","score":5,"threads":1,"type":"single"})")
                  .submission.score_version,
              kUnversioned);
}

// An ordinary parse into a JSON object keeps one value per key and hides the repetition, so the
// parser has to notice duplicates itself. The bodies are written out in full, since record_with
// cannot produce a repeated key.
TEST(SubmissionParser, RefusesAKeyGivenTwice) {
    const std::vector<BodyCase> cases = {
        {"score twice, the second higher",
         R"({"cpu_name":"a","score":5,"threads":1,"type":"single","score":30000})", Status::invalid,
         R"(the key "score" is given more than once)"},
        {"name twice", R"({"cpu_name":"a","cpu_name":"b","score":5,"threads":1,"type":"single"})",
         Status::invalid, R"(the key "cpu_name" is given more than once)"},
        {"the same key in two objects is fine",
         R"({"cpu_name":"a","score":5,"threads":1,"type":"single","x":{"score":1}})", Status::valid,
         ""},
        {"twice inside a nested object",
         R"({"cpu_name":"a","score":5,"threads":1,"type":"single","x":[{"k":1,"k":2}]})",
         Status::invalid, R"(the key "k" is given more than once)"},
        {"keys equal only after unescaping",
         R"({"cpu_name":"a","score":5,"threads":1,"type":"single","typ\u0065":"multi"})",
         Status::invalid, R"(the key "type" is given more than once)"},
    };
    // The expected text names the key in its decoded form, so the escaped row reports "type".
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedSubmission parsed = parse_submission(c.body);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.error, c.error);
    }
}

// Checks the values themselves, not just the outcome. The score is well within the bound of 24 *
// 30000 = 720000.
TEST(SubmissionParser, ValidBodyYieldsItsFields) {
    const ParsedSubmission parsed = parse_submission(
        R"({"cpu_name":"AMD \"Zen\" \\ 5","score":271828,"threads":24,"type":"multi"})");
    ASSERT_EQ(parsed.status, Status::valid);
    // The raw string holds JSON escapes; the stored name has plain quotes and a single backslash.
    EXPECT_EQ(parsed.submission.cpu_name, "AMD \"Zen\" \\ 5");
    EXPECT_EQ(parsed.submission.type, RankingType::multi);
    EXPECT_EQ(parsed.submission.score, 271828);
    EXPECT_EQ(parsed.submission.threads, 24);
}

// The stored name differs from the one sent: blanks at both ends go, and each run inside becomes
// one space, so the three spaces after 5800X shrink to one. Names that differ only in padding are
// thus stored alike.
TEST(SubmissionParser, NamesAreStoredWithBlanksTrimmedAndCollapsed) {
    const ParsedSubmission parsed = parse_submission(
        R"({"cpu_name":"  AMD Ryzen 7 5800X   8-Core Processor      ","score":9,"threads":1,)"
        R"("type":"single"})");
    ASSERT_EQ(parsed.status, Status::valid);
    EXPECT_EQ(parsed.submission.cpu_name, "AMD Ryzen 7 5800X 8-Core Processor");
}

// Spaces beyond ASCII follow the same trimming and collapsing, and come out as a plain space. In
// the third row U+205F, a space and U+1680 form one mixed run and leave a single space; in the
// second, the wide space in front and the narrow one at the end vanish.
TEST(SubmissionParser, UnicodeSpacesCountAsBlanks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(Base\u00a0CPU)", "Base CPU"},
        {R"(\u3000Base\u2007\u2007CPU\u202f)", "Base CPU"},
        {R"(Base\u205f \u1680CPU)", "Base CPU"},
        {R"(Caf\u00e9 \u2122)", "Caf\xC3\xA9 \xE2\x84\xA2"},  // letters and signs stay
    };
    for (const auto& [json_name, stored] : cases) {
        // The table's raw strings hold the escapes as text, so the JSON parser is what decodes
        // them; only the quotes are added here.
        const ParsedSubmission parsed = parse_submission(body_with_name("\"" + json_name + "\""));
        // The row and the parser's reason are printed by hand, as this loop has no SCOPED_TRACE.
        ASSERT_EQ(parsed.status, Status::valid) << json_name << ": " << parsed.error;
        EXPECT_EQ(parsed.submission.cpu_name, stored) << json_name;
    }
}

// Deep nesting must end in an answer; running out of stack would take down the whole test program
// instead of failing one check.
TEST(SubmissionParser, DeepNestingIsAnsweredNotFatal) {
    // Balanced brackets are well-formed JSON 4000 levels deep, so the refusal is for not being an
    // object: invalid, not malformed.
    const std::string deep = std::string(4000, '[') + std::string(4000, ']');
    EXPECT_EQ(parse_submission(deep).status, Status::invalid);
    // A second brace cannot stand where a key is expected, so this text is not JSON and must come
    // back as malformed.
    const std::string unbalanced(4096, '{');
    EXPECT_EQ(parse_submission(unbalanced).status, Status::malformed);
}

// The match is on the whole text and its case. Blanks are not trimmed here, unlike in names, so
// "multi " is refused.
TEST(RankingType, OnlyTheTwoExactTextsNameAType) {
    EXPECT_EQ(parse_ranking_type("single"), RankingType::single);
    EXPECT_EQ(parse_ranking_type("multi"), RankingType::multi);
    for (const char* text : {"", "SINGLE", "multi ", " single", "both"}) {
        // An unknown text gives an empty result, not a default type, so a caller has to handle it.
        EXPECT_FALSE(parse_ranking_type(text).has_value()) << text;
    }
    EXPECT_EQ(ranking_type_text(RankingType::multi), "multi");
}

// Tests the byte-level checks directly, including sequences written as raw bytes that do not
// depend on the JSON parser's own UTF-8 check.
TEST(TextChecks, Utf8ValidityFollowsTheStandard) {
    struct Utf8Case {
        std::string bytes;
        bool valid;
    };
    // The rows sit at the edges of the encoding: U+10FFFF is the last code point and passes, while
    // the four-byte form just above it fails. Overlong forms must fail because they give a second
    // spelling of a shorter character, here the slash.
    const std::vector<Utf8Case> cases = {
        {"plain", true},
        {"\xC3\xA9", true},           // é
        {"\xE2\x82\xAC", true},       // €
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong slash
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\x80", false},              // stray continuation byte
        {"\xFF", false},
    };
    for (const Utf8Case& c : cases) {
        // PrintToString escapes the bytes, so a failure on invalid UTF-8 can still be read in the
        // output.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
    // Tab counts as a control character too, although it is often treated as a blank.
    EXPECT_TRUE(has_control_character("a\tb"));
    EXPECT_TRUE(has_control_character("\xC2\x9F"));  // U+009F
    // U+00A0 comes directly after U+009F, the last C1 control, so this line and the one before fix
    // the upper edge of that range.
    EXPECT_FALSE(has_control_character("\xC2\xA0 caf\xC3\xA9"));
}

}  // namespace
}  // namespace quilvane
