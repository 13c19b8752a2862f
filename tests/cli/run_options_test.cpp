/*
 * Feeds argument lists to parse_run_options and inspects the result, without running a benchmark.
 * The parser hands back either filled-in options or an error text, and the tests look at one or
 * the other: defaults and single flags first, then repeated flags, the rule for what counts as a
 * custom image, and the refusals with their exact wording. custom() depends on the image settings,
 * so thread and run counts leave it false. One case goes to the stress command's parser for
 * comparison.
 */
#include "cli/run_options.h"
#include "cli/stress_command.h"

#include <gtest/gtest.h>

namespace quilvane {
namespace {

TEST(RunOptions, DefaultsAreTheFixedBenchmark) {
    const ParsedRunOptions parsed = parse_run_options({});
    // ASSERT rather than EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(parsed.options);
    const RunOptions& o = *parsed.options;
    EXPECT_EQ(o.mode, RunMode::both);
    EXPECT_EQ(o.runs, 1);
    EXPECT_EQ(o.multi_threads, 0);
    EXPECT_FALSE(o.custom());
    EXPECT_TRUE(o.record_history);
    EXPECT_TRUE(o.submit);
}

TEST(RunOptions, ReadsEveryFlag) {
    const ParsedRunOptions parsed =
        parse_run_options({"--mode",      "multi",    "--threads",       "6",
                           "--runs",      "3",        "--width",         "96",
                           "--height",    "54",       "--spp",           "8",
                           "--depth",     "5",        "--tile",          "8",
                           "--image",     "a.png",    "--json",          "--no-history",
                           "--no-submit", "--server", "lb.example:8443", "--ca-file",
                           "ca.pem"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const RunOptions& o = *parsed.options;
    EXPECT_EQ(o.mode, RunMode::multi);
    EXPECT_EQ(o.multi_threads, 6);
    EXPECT_EQ(o.runs, 3);
    EXPECT_EQ(o.shape.width, 96);
    EXPECT_EQ(o.shape.height, 54);
    EXPECT_EQ(o.shape.samples_per_pixel, 8);
    EXPECT_EQ(o.shape.max_depth, 5);
    EXPECT_EQ(o.shape.tile_size, 8);
    EXPECT_EQ(o.image_path, "a.png");
    EXPECT_TRUE(o.json);
    EXPECT_FALSE(o.record_history);
    EXPECT_FALSE(o.submit);
    EXPECT_EQ(o.server, "lb.example:8443");
    EXPECT_EQ(o.ca_file, "ca.pem");
    EXPECT_TRUE(o.custom());
}

TEST(RunOptions, RunsAutoWithItsTimeLimitAndTheLastRunsFlagWins) {
    struct Case {
        std::vector<std::string> args;
        bool runs_auto;
        std::int32_t runs;
        double max_minutes;
    };
    // --runs auto puts the count back to 1, even after --runs 4, and a later number switches auto
    // off again. 15 minutes is the limit when --max-minutes is not given, and the field holds it
    // for counted runs too.
    const Case cases[] = {
        {{"--runs", "auto"}, true, 1, 15.0},
        {{"--runs", "auto", "--max-minutes", "2.5"}, true, 1, 2.5},
        {{"--runs", "auto", "--runs", "4"}, false, 4, 15.0},
        {{"--runs", "4", "--runs", "auto"}, true, 1, 15.0},
    };
    for (const Case& c : cases) {
        const ParsedRunOptions parsed = parse_run_options(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->runs_auto, c.runs_auto) << c.args.size();
        EXPECT_EQ(parsed.options->runs, c.runs);
        EXPECT_EQ(parsed.options->max_minutes, c.max_minutes);
    }
}

TEST(RunOptions, AnyChangedShapeIsCustomButThreadsAndRunsAreNot) {
    EXPECT_FALSE(parse_run_options({"--threads", "3", "--runs", "2"}).options->custom());
    // 7 differs from the fixed value of each of these settings, so one flag alone must make the
    // shape custom. The comparison is by value, not by whether a flag was given.
    for (const char* flag : {"--width", "--height", "--spp", "--depth", "--tile"}) {
        EXPECT_TRUE(parse_run_options({flag, "7"}).options->custom()) << flag;
    }
    // The fixed values given explicitly are not custom.
    EXPECT_FALSE(parse_run_options({"--width", "1920", "--spp", "128"}).options->custom());
}

TEST(RunOptions, RejectsBadInputWithOneLine) {
    // The rows cover missing and empty values, unknown words, zero and negative numbers, and
    // numbers over a limit. 9999999999 does not fit in 32 bits, and the row with two sizes asks
    // for 20000 x 20000 = 400,000,000 pixels. The word auto is matched with its case, so Auto is
    // read as a bad number.
    const std::vector<std::vector<std::string>> bad = {{"--mode", "trio"},
                                                       {"--mode"},
                                                       {"--threads", "0"},
                                                       {"--threads", "-2"},
                                                       {"--runs", "x"},
                                                       {"--spp", "1.5"},
                                                       {"--width", ""},
                                                       {"--tile"},
                                                       {"--height", "9999999999"},
                                                       {"--image", "out.jpg"},
                                                       {"--image"},
                                                       {"--bogus"},
                                                       {"--depth", "5000"},
                                                       {"--threads", "99999"},
                                                       {"--width", "20000", "--height", "20000"},
                                                       {"--runs", "Auto"},
                                                       {"--max-minutes", "0"},
                                                       {"--max-minutes", "-1"},
                                                       {"--max-minutes", "ten"},
                                                       {"--max-minutes", "inf"},
                                                       {"--max-minutes", "20000"},
                                                       {"--max-minutes"}};
    for (const auto& args : bad) {
        const ParsedRunOptions parsed = parse_run_options(args);
        EXPECT_FALSE(parsed.options) << args.front();
        EXPECT_FALSE(parsed.error.empty());
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

// Options that would do nothing where they are given are refused, saying why.
TEST(RunOptions, OptionsThatWouldDoNothingAreRefusedWithTheReason) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--max-minutes", "2"},
         "--max-minutes limits --runs auto only; without it the runs are counted"},
        {{"--runs", "3", "--max-minutes", "2"},
         "--max-minutes limits --runs auto only; without it the runs are counted"},
        {{"--mode", "single", "--threads", "4"},
         "--threads sets the multi-core run's threads; --mode single runs one thread"},
    };
    for (const auto& [args, error] : cases) {
        const ParsedRunOptions parsed = parse_run_options(args);
        EXPECT_FALSE(parsed.options) << error;
        EXPECT_EQ(parsed.error, error);
    }
    // The same options are accepted once they have an effect, so the refusals above rest on the
    // combination and not on the flag.
    EXPECT_TRUE(parse_run_options({"--runs", "auto", "--max-minutes", "2"}).options);
    EXPECT_TRUE(parse_run_options({"--mode", "multi", "--threads", "4"}).options);
    EXPECT_TRUE(parse_run_options({"--threads", "4"}).options);  // both: the multi-core half
}

TEST(RunOptions, AMistypedOptionNamesTheNearestOne) {
    // The whole word is quoted, including '=4', which is not split off as a value. --thread=4 is
    // two edits from --threads: '=' becomes 's' and the 4 goes. --frobnicate is close to no
    // option, and its message ends without a suggestion.
    const std::pair<std::string, std::string> cases[] = {
        {"--thraeds", "unknown option '--thraeds'; did you mean --threads?"},
        {"--thread=4", "unknown option '--thread=4'; did you mean --threads?"},
        {"--max-minute", "unknown option '--max-minute'; did you mean --max-minutes?"},
        {"--no-sumbit", "unknown option '--no-sumbit'; did you mean --no-submit?"},
        {"--frobnicate", "unknown option '--frobnicate'"},
    };
    for (const auto& [word, error] : cases) {
        EXPECT_EQ(parse_run_options({word}).error, error);
    }
}

// The image may go to a device (written as PPM), but never share standard
// output with the JSON document.
TEST(RunOptions, ADeviceTakesTheImageButNotBesideJsonOnStandardOutput) {
    const ParsedRunOptions device = parse_run_options({"--image", "/dev/null"});
    ASSERT_TRUE(device.options) << device.error;
    EXPECT_EQ(device.options->image_path, "/dev/null");
    EXPECT_TRUE(parse_run_options({"--image", "/dev/stdout"}).options);
    const ParsedRunOptions both = parse_run_options({"--json", "--image", "/dev/stdout"});
    EXPECT_FALSE(both.options);
    EXPECT_EQ(both.error,
              "--json and --image /dev/stdout both write to standard output; write the image to "
              "a file");
    // The clash depends on where the device leads, not on its being a device: /dev/null beside
    // --json shares nothing.
    EXPECT_TRUE(parse_run_options({"--json", "--image", "/dev/null"}).options);
    // The word has no file extension and names no device, so it is refused while parsing, before a
    // render is spent on it.
    EXPECT_FALSE(parse_run_options({"--image", "no-such-device"}).options);
}

// A number says what is wrong with it: too large is not "not a whole number".
TEST(RunOptions, NumberErrorsSayWhatIsWrong) {
    // Too large starts one above the 32-bit maximum 2147483647. The twenty-digit value does not
    // fit in 64 bits either, so it must be recognised without wrapping round to a small number.
    // '000' is all digits but counts as zero, and '1e9' is not read as an exponent.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--spp", "99999999999999999999"},
         "--spp is too large: 99999999999999999999 (at most 2147483647)"},
        {{"--runs", "2147483648"}, "--runs is too large: 2147483648 (at most 2147483647)"},
        {{"--spp", "000"}, "--spp needs a whole number of at least 1, not '000'"},
        {{"--spp", "-5"}, "--spp needs a whole number of at least 1, not '-5'"},
        {{"--spp", "1e9"}, "--spp needs a whole number of at least 1, not '1e9'"},
    };
    for (const auto& [args, error] : cases) {
        EXPECT_EQ(parse_run_options(args).error, error);
    }
    // The stress parser words a too large value differently, in one sentence with both ends of the
    // range. A week is 7 x 24 x 60 = 10080 minutes.
    EXPECT_EQ(parse_stress_options({"--minutes", "99999999999"}).error,
              "--minutes needs a number of minutes above 0 and at most a week, not "
              "'99999999999'");
}

}  // namespace
}  // namespace quilvane
