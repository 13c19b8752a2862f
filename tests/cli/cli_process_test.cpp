// Runs the real quilvane-cli binary as a user would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bench/score_version.h"
#include "version/program_version.h"

// POSIX leaves it to the program to declare this. It is handed to posix_spawn so that children see
// the same environment as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The exit code stays -1 until the child has been waited for, so a default Outcome cannot pass for
// a success.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Reads until end of file, which a pipe reports only once every copy of its write end is closed.
// In practice this blocks until the child has finished writing. Bytes are appended by count, so
// zero bytes in an image survive.
std::string slurp(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    return text;
}

// Starts the CLI with stdout and stderr on pipes. When interrupt_after is set, sends
// SIGINT once that text has appeared on stderr.
Outcome run_cli(const std::vector<std::string>& args, const std::string& interrupt_after = {}) {
    // The strings own the characters and argv only points into them. The list must therefore be
    // complete before the pointers are taken, since a later insertion could move the strings. The
    // binary's path comes first because argv[0] is also what gets spawned.
    std::vector<std::string> argv_strings{QUILVANE_CLI_PATH};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child, in the order they are added: the pipes' write ends become
    // descriptors 1 and 2, then the read ends, which only the parent uses, are closed.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write ends. While it held them, slurp would never see end of
    // file, even after the child had exited.
    close(out_pipe[1]);
    close(err_pipe[1]);

    Outcome outcome;
    // Waits for the marker while keeping everything read so far in outcome.err, to which the later
    // slurp adds the rest. The marker may be split between two reads, so the search covers the
    // whole text and not just the newest piece. If the child ends without printing it, read
    // returns 0 and the loop stops.
    if (!interrupt_after.empty()) {
        char buffer[256];
        ssize_t n;
        while (outcome.err.find(interrupt_after) == std::string::npos &&
               (n = read(err_pipe[0], buffer, sizeof buffer)) > 0) {
            outcome.err.append(buffer, std::size_t(n));
        }
        // The signal is meant to land a little after the marker, when the work it announces is
        // under way, and not at the very moment of printing.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The child has not been waited for yet, so its process id cannot have passed to another
        // process, even if it has already ended.
        kill(pid, SIGINT);
    }
    std::string out = slurp(out_pipe[0]);
    outcome.err += slurp(err_pipe[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    // Waiting comes after both pipes are drained. The other way round, a child blocked on a full
    // pipe would never exit and the wait would never return.
    waitpid(pid, &status, 0);
    // A death by signal is reported the way shells do it: SIGINT is 2, which gives 130. The CLI's
    // own exit code for a cancelled run is also 130, so the tests that expect it look for the
    // "Cancelled" text as well, which a process killed outright would not print.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = out;
    return outcome;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a folder of its own under the system's temporary folder. The process id and the
// test's name are both in the path, so tests running at the same time in separate processes do not
// share files. The folder is removed with all its content afterwards.
class CliProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quilvane-cli-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(CliProcess, SameImageForOneAndTwoThreads) {
    const std::string one = (dir_ / "one.ppm").string();
    const std::string two = (dir_ / "two.ppm").string();
    // Both runs share these options and differ only in mode, thread count and output file, so a
    // difference between the images can come only from how the work was divided.
    const std::vector<std::string> shape{"--width", "96", "--height",     "54",
                                         "--spp",   "8",  "--no-history", "--no-submit"};
    auto args_one = shape;
    args_one.insert(args_one.end(), {"--mode", "single", "--image", one});
    auto args_two = shape;
    args_two.insert(args_two.end(), {"--mode", "multi", "--threads", "2", "--image", two});
    const Outcome a = run_cli(args_one);
    const Outcome b = run_cli(args_two);
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_NE(a.out.find("single  threads=1  seconds="), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("  score_version=" + std::to_string(quilvane::kScoreVersion) + "  cpu="),
              std::string::npos)
        << a.out;
    EXPECT_NE(b.out.find("multi   threads=2"), std::string::npos) << b.out;
    EXPECT_NE(a.out.find("not recorded or submitted"), std::string::npos);
    const std::string bytes = file_bytes(one);
    // The header is 13 bytes and the pixels take 96 * 54 * 3 = 15552, so the file must be exactly
    // 15565 bytes long.
    EXPECT_EQ(bytes.size(), std::string("P6\n96 54\n255\n").size() + 96 * 54 * 3);
    EXPECT_EQ(bytes, file_bytes(two));
}

TEST_F(CliProcess, RepeatedRunsPrintSummariesAndJson) {
    const Outcome text = run_cli({"--width", "32", "--height", "16", "--spp", "1", "--runs", "3",
                                  "--threads", "2", "--no-history", "--no-submit"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("single  runs=3  median="), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("multi   runs=3  median="), std::string::npos) << text.out;
    // Three scores: the median is one of them, a whole number.
    const std::size_t median = text.out.find("median=") + 7;
    // The 7 added above is the length of "median=", so this takes the characters from there up to
    // the next space: "median=1234 " gives "1234".
    const std::string median_text = text.out.substr(median, text.out.find(' ', median) - median);
    EXPECT_EQ(median_text.find('.'), std::string::npos) << text.out;

    const Outcome json = run_cli({"--width", "32", "--height", "16", "--spp", "1", "--runs", "2",
                                  "--mode", "single", "--json", "--no-history", "--no-submit"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // With --json nothing else may come before the object on standard output.
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_NE(json.out.find("\"custom\": true"), std::string::npos);
    EXPECT_NE(json.out.find("\"coefficient_of_variation_percent\""), std::string::npos);
    // A saved result names its machine.
    EXPECT_NE(json.out.find("\"machine\": {"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"logical_processors\": "), std::string::npos);
    EXPECT_NE(json.out.find("\"time_seconds\""), std::string::npos);
    // parse throws on malformed input and on text after the object, so this also proves that
    // standard output holds one JSON document and nothing more.
    const auto report = nlohmann::json::parse(json.out);
    ASSERT_EQ(report.at("runs").size(), 2u);
    for (const auto& run : report.at("runs")) {
        EXPECT_EQ(run.at("score_version"), quilvane::kScoreVersion) << run;
    }
    EXPECT_NE(
        json.out.find("\"program_version\": \"" + std::string(quilvane::program_version()) + "\""),
        std::string::npos)
        << json.out;
}

// A child process that keeps one processor busy until it is stopped.
class Spinner {
  public:
    Spinner() {
        std::vector<std::string> words{"/bin/sh", "-c", "while :; do :; done"};
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    }
    ~Spinner() {
        // The shell loop never ends by itself. SIGKILL cannot be caught or ignored, so the wait
        // that follows is sure to return, and it leaves no zombie behind.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // A copy would hold the same process id, and its destructor would signal that id a second
    // time, when it might already belong to another process.
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

  private:
    pid_t pid_ = 0;
};

// Whether the machine was otherwise idle cannot be known here (other programs may
// run too); what must hold is that a program spinning through the whole run is seen.
TEST_F(CliProcess, ARunBesideASpinningProgramIsMarkedBusyAndStillCounts) {
    // Declared before the run so that the load is there from its start. The destructor stops the
    // loop on every way out of the test, including a failed ASSERT, which returns early.
    const Spinner spinner;
    // Long enough (over two seconds even on a fast processor) to judge the load.
    const Outcome json = run_cli({"--mode", "single", "--width", "400", "--height", "400", "--json",
                                  "--no-history", "--no-submit"});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_NE(json.out.find("\"busy\": true"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"other_load_percent\": "), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"timer_ok\": true"), std::string::npos) << json.out;
}

TEST_F(CliProcess, RunsAutoRepeatsUntilStableOrOutOfTimeAndSaysWhich) {
    const std::vector<std::string> tiny{"--mode",   "single", "--width",      "32",
                                        "--height", "16",     "--spp",        "1",
                                        "--runs",   "auto",   "--no-history", "--no-submit"};
    // A limit far shorter than one run: the first run is the last, with no interval.
    auto short_limit = tiny;
    // 0.0001 minutes is 6 ms.
    short_limit.insert(short_limit.end(), {"--max-minutes", "0.0001"});
    const Outcome text = run_cli(short_limit);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("single  stopped by the time limit after 1 runs: median="),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("no 95% interval (it needs 6 runs)"), std::string::npos);
    EXPECT_NE(text.err.find("Warm-up"), std::string::npos) << text.err;

    auto json_args = tiny;
    json_args.push_back("--json");
    const Outcome json = run_cli(json_args);
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // Returns the 12 characters after the first occurrence of the key, or an empty string when the
    // key is absent. The 4 covers two quotes, a colon and a space: for "stopped" that skips 7 + 4
    // = 11 characters. The slice usually runs on past the value, so callers compare with
    // starts_with; 12 is enough for "max_runs" with its quotes.
    const auto field = [&](const std::string& key) {
        const std::size_t at = json.out.find("\"" + key + "\": ");
        return at == std::string::npos ? std::string() : json.out.substr(at + key.size() + 4, 12);
    };
    const std::string stopped = field("stopped");
    // Which of the two it is depends on how steady the machine is, so both are accepted. The time
    // limit is not, because this run sets no --max-minutes.
    EXPECT_TRUE(stopped.starts_with("\"stable\"") || stopped.starts_with("\"max_runs\""))
        << json.out;
    EXPECT_TRUE(field("runs").starts_with("\"auto\"")) << json.out;
    EXPECT_TRUE(field("half_width_percent") != "") << json.out;  // six runs at least
    EXPECT_NE(json.out.find("\"outlier_runs\": "), std::string::npos);
}

TEST_F(CliProcess, BadArgumentsExitTwoBeforeAnyWork) {
    // Four of the cases below ask for this image, so its absence at the end shows that they were
    // refused before anything was written.
    const std::string image = (dir_ / "never.ppm").string();
    // The last case is about 1e20, beyond the largest unsigned 64-bit number (about 1.8e19), so it
    // must be refused as out of range and not wrapped to some usable count.
    const std::vector<std::vector<std::string>> cases = {
        {"--mode", "fast", "--image", image},
        {"--spp", "0", "--image", image},
        {"--threads"},
        {"--image", (dir_ / "missing-dir" / "x.png").string()},
        {"frobnicate"},
        {"--ca-file", dir_.string(), "--image", image},  // a folder, not a PEM file
        {"--spp", "99999999999999999999", "--image", image},
    };
    for (const auto& args : cases) {
        const Outcome o = run_cli(args);
        EXPECT_EQ(o.exit_code, 2) << args.front();
        EXPECT_NE(o.err.find("usage: quilvane-cli"), std::string::npos) << args.front();
        // Errors belong on standard error alone, so a script that reads standard output gets
        // nothing it could take for a result.
        EXPECT_EQ(o.out, "") << args.front();
    }
    EXPECT_FALSE(fs::exists(image));
}

TEST_F(CliProcess, HelpAfterACommandShowsTheUsageAndRunsNothing) {
    // One case is a complete run command with -h at its very end. The missing file proves that the
    // help request wins over the valid options before it.
    const std::string image = (dir_ / "never.ppm").string();
    const std::vector<std::vector<std::string>> cases = {
        {"run", "--help"},         {"--mode", "single", "--image", image, "-h"},
        {"stress", "--help"},      {"history", "-h"},
        {"leaderboard", "--help"},
    };
    for (const auto& args : cases) {
        const Outcome o = run_cli(args);
        EXPECT_EQ(o.exit_code, 0) << args.front();
        EXPECT_NE(o.out.find("usage: quilvane-cli"), std::string::npos) << args.front();
        EXPECT_EQ(o.err, "") << args.front();
    }
    EXPECT_FALSE(fs::exists(image));
}

// One front door: every command's help lists its options and exit codes, by
// either spelling; the general help lists every command.
TEST_F(CliProcess, EveryCommandHasItsOwnHelp) {
    // The texts are looked for anywhere in the output. Their leading spaces tie them to the
    // indented option and exit-code lines, so a mention inside a sentence does not count.
    struct HelpCase {
        std::vector<std::string> args;
        std::vector<std::string> has;
    };
    const HelpCase cases[] = {
        {{"help", "run"}, {"usage: quilvane-cli [run]", "  --spp S ", "Exit codes:", "  130  "}},
        {{"run", "--help"}, {"usage: quilvane-cli [run]", "  --spp S ", "  130  "}},
        {{"digests", "-h"}, {"usage: quilvane-cli digests", "  --check K ", "    3  "}},
        {{"help", "stress"}, {"  --minutes M ", "  --inject-fault "}},
        {{"leaderboard", "--help"}, {"  --type single|multi ", "    1  "}},
        {{"history", "--help"}, {"usage: quilvane-cli history"}},
        {{"--help"}, {"\n  digests ", "\n  stress ", "quilvane-cli help COMMAND"}},
    };
    for (const HelpCase& c : cases) {
        const Outcome o = run_cli(c.args);
        EXPECT_EQ(o.exit_code, 0) << c.args.front();
        for (const std::string& text : c.has) {
            EXPECT_NE(o.out.find(text), std::string::npos) << c.args.front() << ": " << o.out;
        }
    }
    // Both spellings must give the same text to the byte, not merely the same options.
    EXPECT_EQ(run_cli({"help", "run"}).out, run_cli({"run", "--help"}).out);
    const Outcome unknown = run_cli({"help", "fly"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.err.find("unknown command 'fly'"), std::string::npos) << unknown.err;
}

// A mistyped command or option: one line naming the nearest one, then that
// command's usage only.
TEST_F(CliProcess, AMistypeNamesTheNearestAndShowsOnlyThatUsage) {
    struct TypoCase {
        std::vector<std::string> args;
        std::string first_line;
        std::string usage_of;
    };
    const TypoCase cases[] = {
        {{"--thraeds", "2"},
         "quilvane-cli: unknown option '--thraeds'; did you mean --threads?",
         "run"},
        {{"stres", "--seconds", "1"},
         "quilvane-cli: unknown command 'stres'; did you mean stress?",
         "stress"},
        {{"stress", "--minute", "1"},
         "quilvane-cli: stress: unknown argument '--minute'; did you mean --minutes?",
         "stress"},
        {{"scaling", "--jsno"},
         "quilvane-cli: scaling: unknown option '--jsno'; did you mean --json?",
         "scaling"},
        {{"--max-minutes", "2"},
         "quilvane-cli: --max-minutes limits --runs auto only; without it the runs are counted",
         "run"},
        {{"--mode", "single", "--threads", "4"},
         "quilvane-cli: --threads sets the multi-core run's threads; --mode single runs one "
         "thread",
         "run"},
    };
    for (const TypoCase& c : cases) {
        const Outcome o = run_cli(c.args);
        EXPECT_EQ(o.exit_code, 2) << c.first_line;
        EXPECT_EQ(o.out, "");
        // The usage line of run puts the command in brackets because it may be left out; other
        // commands appear bare, as in "usage: quilvane-cli stress".
        const std::string usage_line =
            "usage: quilvane-cli " + std::string(c.usage_of == "run" ? "[run]" : c.usage_of);
        // The first line must match in full, so extra text before or after the message fails the
        // test too.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.first_line) << o.err;
        EXPECT_NE(o.err.find(usage_line), std::string::npos) << o.err;
        // One usage, not the list of every command.
        EXPECT_EQ(o.err.find("quilvane-cli history"), std::string::npos) << o.err;
    }
}

// Every command of the usage list has a help that starts with its usage, and
// `help run` lists what run takes.
TEST_F(CliProcess, EveryListedCommandHasAHelpFromTheSameList) {
    const Outcome general = run_cli({"--help"});
    // These names are written out by hand, so a new command is covered here only once it is added.
    for (const char* name : {"run", "stress", "scaling", "history", "sysinfo", "leaderboard",
                             "digests", "config", "machine-id", "help"}) {
        const Outcome o = run_cli({"help", name});
        EXPECT_EQ(o.exit_code, 0) << name << ": " << o.err;
        EXPECT_TRUE(o.out.starts_with("usage: quilvane-cli ")) << name << ": " << o.out;
        // The newline and two spaces match only the start of a list row, and the space after the
        // name keeps "run" from matching a longer name that begins the same way.
        EXPECT_NE(general.out.find("\n  " + std::string(name) + " "), std::string::npos) << name;
    }
    const Outcome run = run_cli({"help", "run"});
    for (const char* text : {"[--runs K|auto] [--max-minutes M]", "  --runs K|auto ",
                             "  --max-minutes M ", "DEVICE"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << ": " << run.out;
    }
    EXPECT_NE(run_cli({"help", "stress"}).out.find("  --seconds SEC "), std::string::npos);
}

// A run under half a second has no CPU figure: n/a, never 0.
TEST_F(CliProcess, AShortRunSaysItsCpuFigureIsUnknown) {
    const std::vector<std::string> tiny{"--mode",   "single", "--width",      "16",
                                        "--height", "16",     "--spp",        "1",
                                        "--tile",   "16",     "--no-history", "--no-submit"};
    const Outcome text = run_cli(tiny);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const std::size_t at = text.out.find("seconds=");
    ASSERT_NE(at, std::string::npos) << text.out;
    // The 8 is the length of "seconds=". stod stops at the first character that cannot belong to
    // the number, so the rest of the line does no harm.
    const double seconds = std::stod(text.out.substr(at + 8));
    // On a machine too slow for this limit the n/a checks are skipped and not failed; the check
    // after this block applies whatever the time was.
    if (seconds < 0.3) {  // far from the first sample, even on a loaded machine
        EXPECT_NE(text.out.find("  cpu=n/a  "), std::string::npos) << text.out;
        auto json_args = tiny;
        json_args.push_back("--json");
        const Outcome json = run_cli(json_args);
        ASSERT_EQ(json.exit_code, 0) << json.err;
        EXPECT_EQ(nlohmann::json::parse(json.out)["runs"][0]["cpu_average"], nullptr) << json.out;
    }
    EXPECT_EQ(text.out.find("cpu=0.0%"), std::string::npos) << text.out;
}

// --image /dev/stdout writes the image after the text, as the README says; with
// --json it is refused before any work.
TEST_F(CliProcess, TheImageGoesToStandardOutputButNotBesideJson) {
    const std::vector<std::string> tiny{
        "--mode", "single", "--width",      "8",           "--height", "8",          "--spp", "1",
        "--tile", "8",      "--no-history", "--no-submit", "--image",  "/dev/stdout"};
    const Outcome o = run_cli(tiny);
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // The header marks where the text ends and the image begins.
    const std::size_t image = o.out.find("P6\n8 8\n255\n");
    ASSERT_NE(image, std::string::npos) << o.out;
    EXPECT_NE(o.out.find("single  threads=1"), std::string::npos);
    EXPECT_LT(o.out.find("single  threads=1"), image) << "the text comes first";
    // From the header to the end there must be 11 + 8 * 8 * 3 = 203 bytes, so nothing is printed
    // after the image.
    EXPECT_EQ(o.out.size() - image, std::string("P6\n8 8\n255\n").size() + 8 * 8 * 3);

    auto with_json = tiny;
    with_json.push_back("--json");
    const Outcome refused = run_cli(with_json);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("both write to standard output"), std::string::npos) << refused.err;
}

TEST_F(CliProcess, InterruptCancelsAndRecordsNothing) {
    // The CLI keeps its history beside its binary. This run leaves out --no-history on purpose:
    // only a run that is allowed to record can show that cancelling records nothing.
    const fs::path history = fs::path(QUILVANE_CLI_PATH).parent_path() / "history.json";
    const bool had_history = fs::exists(history);
    const std::string before = had_history ? file_bytes(history) : std::string();
    // The run must outlast the pause that run_cli makes after the marker, so no smaller size is
    // asked for.
    const Outcome o = run_cli({"--mode", "single", "--no-submit"}, "Single-core run");
    EXPECT_EQ(o.exit_code, 130) << o.err;
    EXPECT_NE(o.err.find("Cancelled: the single run stopped at "), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("score="), std::string::npos) << o.out;
    // Both directions count: the file must not appear if it was missing, nor vanish if it was
    // there.
    EXPECT_EQ(fs::exists(history), had_history);
    if (had_history) {
        EXPECT_EQ(file_bytes(history), before);
    }
}

// Faults where a result or a file was lost: each case fails without its fix.
struct KeepCase {
    const char* name;
    std::vector<std::string> args;  // "@" is replaced by the test's folder
    std::string interrupt_after;    // on stderr; empty: runs to its end
    int exit_code;
    std::vector<std::string> out_has;
    // "@" is replaced in these texts too, since the messages name the file's path; out_has is
    // compared as written.
    std::vector<std::string> err_has;
};

// The marker decides what the interrupt hits. "Single-core run" stops the only run, so no result
// exists yet; "run (1 thread) 2/2" shows that the first of two runs is done, so its result must
// still be printed.
const KeepCase kKeepCases[] = {
    // A cancelled run leaves the existing image file whole.
    {"cancelled_run_keeps_the_old_image",
     {"--width", "1920", "--height", "1080", "--spp", "64", "--mode", "single", "--image",
      "@/keep.png"},
     "Single-core run",
     130,
     {},
     {"Cancelled: the single run stopped at "}},
    // An image that cannot be written does not hide the results, and says why.
    {"full_disk_after_the_json",
     {"--width", "160", "--height", "90", "--spp", "4", "--mode", "single", "--json", "--image",
      "@/full.ppm"},
     "",
     1,
     {"\"runs\": [", "\"score\": "},
     {"writing the image file '@/full.ppm' failed: No space left on device"}},
    {"full_disk_after_the_summary",
     {"--width", "160", "--height", "90", "--spp", "4", "--mode", "single", "--runs", "2",
      "--image", "@/full.ppm"},
     "",
     1,
     {"single  runs=2  median="},
     {"No space left on device"}},
    // Ctrl-C after a finished run still prints that run's JSON.
    {"interrupted_json_keeps_the_finished_run",
     {"--width", "640", "--height", "360", "--spp", "48", "--mode", "single", "--runs", "2",
      "--json"},
     "run (1 thread) 2/2",
     130,
     {"\"interrupted\": true", "\"score\": "},
     {"Cancelled: the single run stopped at "}},
};

// Works on its own copy, so the shared case table stays unchanged. With the folder /tmp/d,
// "@/full.ppm" becomes "/tmp/d/full.ppm".
std::string in_folder(std::string text, const fs::path& dir) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        text.replace(at, 1, dir.string());
    }
    return text;
}

TEST_F(CliProcess, NothingFinishedIsLostAndOldFilesStayWhole) {
    for (const KeepCase& c : kKeepCases) {
        // A folder for each case keeps the file count at the end of the loop exact: only the two
        // entries made here may be in it.
        const fs::path dir = dir_ / c.name;
        fs::create_directories(dir);
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the CLI starts.
        std::ofstream(dir / "keep.png") << "x\n";
        // Every write to /dev/full fails with "No space left on device", which gives a full disk
        // without filling one. The link lends it a .ppm name inside the test's folder.
        fs::create_symlink("/dev/full", dir / "full.ppm");
        std::vector<std::string> args{"--no-history", "--no-submit"};
        for (const std::string& arg : c.args) {
            args.push_back(in_folder(arg, dir));
        }
        const Outcome o = run_cli(args, c.interrupt_after);
        EXPECT_EQ(o.exit_code, c.exit_code) << c.name << ": " << o.err;
        for (const std::string& text : c.out_has) {
            EXPECT_NE(o.out.find(text), std::string::npos) << c.name << ": " << o.out;
        }
        for (const std::string& text : c.err_has) {
            EXPECT_NE(o.err.find(in_folder(text, dir)), std::string::npos)
                << c.name << ": " << o.err;
        }
        // Only JSON output begins with a brace. Searching from the front and from the back meets
        // at one position only if the key does not occur twice.
        if (!o.out.empty() && o.out.front() == '{') {
            EXPECT_EQ(o.out.find("\"score\": "), o.out.rfind("\"score\": "))
                << c.name << ": one finished run, listed once";
        }
        // In the cancelled case this file is the image's own target, so its old content shows that
        // the target is not touched before a run has finished.
        EXPECT_EQ(file_bytes(dir / "keep.png"), "x\n") << c.name;
        // Still a link: the failed write neither removed it nor put a regular file in its place.
        EXPECT_TRUE(fs::is_symlink(dir / "full.ppm")) << c.name;
        // No temporary file is left beside the image.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
            << c.name;
    }
}

}  // namespace
