// Standard runs are checked against the reference digests: a wrong image is shown as
// INVALID, never recorded or submitted, and the command exits with 3.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "cli/run_command.h"
#include "cli/scaling_command.h"
#include "cli/stress_command.h"
#include "engine/bench/benchmark_runner.h"
#include "history/history_store.h"
#include "version/program_version.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

// A small image standing in for the benchmark's, with the digests of a clean render.
BenchConfig small_shape() {
    // At 16 pixels a tile this makes 3 columns and 2 rows, six tiles, with cut-off ones at the
    // right (8 wide) and bottom (8 high) edges.
    BenchConfig config;
    config.width = 40;
    config.height = 24;
    config.samples_per_pixel = 2;
    config.tile_size = 16;
    return config;
}

// Renders the small image once, on first use, and hands the same digests to every later caller.
// They come from a BenchmarkRunner render and not from stored constants, so the tests compare one
// render with another by the same code. What they establish is that a repeat gives the same image,
// also with another thread count, and that a changed bit is noticed.
const std::vector<std::uint64_t>& small_digests() {
    static const std::vector<std::uint64_t> digests = [] {
        BenchmarkRunner runner;
        BenchConfig config = small_shape();
        config.threads = 2;
        runner.start(config);
        // start() can return while the render is still going on, so the preview is read only after
        // running turns false.
        while (runner.running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return image_tile_digests(runner.preview, config.tile_size);
    }();
    return digests;
}

struct RunCase {
    const char* name;
    bool inject_fault;
    bool custom;
    int exit_code;
    const char* line_end;
    // Three-valued in the JSON: true or false after a comparison with the reference, null when
    // there was none to compare with.
    nlohmann::json valid;
    int invalid_tiles;
    // Serves for both the history entries and the submissions: a run is kept and sent, or neither.
    std::size_t recorded;
    // Seconds each reading of the worker threads' processor clock adds; 0 keeps the
    // machine's clocks.
    double worker_clock_step = 0.0;
};

// The rows separate the image check from the timer check. A correct image with an impossible clock
// is still valid with 0 wrong tiles, yet exits with 3 and is not recorded. The custom row also
// asks for a flipped bit, and it ends with exit code 0, because without a reference for that shape
// nothing can be compared.
const RunCase kRunCases[] = {
    {"correct image", false, false, 0, "valid", true, 0, 1},
    {"one flipped bit", true, false, 3, "INVALID (1 tiles differ)", false, 1, 0},
    {"custom configuration", true, true, 0, "not validated", nullptr, 0, 0},
    // Workers that claim 100 s of processor time in a render of milliseconds.
    {"timer check failed", false, false, 3, "timer check failed", true, 0, 0, 100.0},
};

TEST(ValidatedRun, LineJsonHistorySubmissionAndExitCode) {
    const fs::path history = fs::path(::testing::TempDir()) / "quilvane_validated_run.json";
    for (const RunCase& c : kRunCases) {
        for (const bool json : {false, true}) {
            // Starting without a history file makes the number of entries read back the number
            // this one run added.
            fs::remove(history);
            RunOptions options;
            options.mode = RunMode::single;
            options.shape = small_shape();
            if (c.custom) {
                options.shape.samples_per_pixel = 1;
            }
            options.json = json;
            RunEnvironment env;
            env.history_path = history.string();
            env.reference = {small_shape(), small_digests()};
            env.inject_fault = c.inject_fault;
            env.power_policy = PowerPolicy{};  // whatever this machine's, no note
            env.energy_root = "/nonexistent";  // nor an energy figure
            if (c.worker_clock_step > 0.0) {
                // The clock function may be copied, and worker threads may read it at the same
                // time, so the count sits in a shared atomic. With a step of 100 the readings are
                // 0, 100, 200 and so on, and any two of them lie at least 100 s apart.
                auto readings = std::make_shared<std::atomic<int>>(0);
                env.clocks.thread_cpu_seconds = [readings, step = c.worker_clock_step] {
                    return step * readings->fetch_add(1);
                };
            }
            int submitted = 0;
            env.submit = [&submitted](const HistoryEntry&, const BenchResult&) {
                ++submitted;
                return SubmitOutcome{"ok", {}, {}};
            };
            std::ostringstream out, err;
            EXPECT_EQ(run_benchmark_command(options, env, out, err), c.exit_code) << c.name;
            if (json) {
                const nlohmann::json run = nlohmann::json::parse(out.str())["runs"][0];
                EXPECT_EQ(run["valid"], c.valid) << c.name;
                EXPECT_EQ(run["invalid_tiles"], c.invalid_tiles) << c.name;
                EXPECT_EQ(run["timer_ok"], c.worker_clock_step == 0.0) << c.name;
                // Far too short a render to judge other programs' load.
                EXPECT_EQ(run["other_load_percent"], nullptr) << c.name;
                EXPECT_EQ(run["busy"], false) << c.name;
            } else {
                const std::string text = out.str();
                // Cuts the output after the line that holds the word single, so ends_with looks at
                // the end of that line and not of the whole text.
                const std::string first_line = text.substr(0, text.find('\n', text.find("single")));
                EXPECT_TRUE(first_line.ends_with(c.line_end)) << c.name << ": " << text;
            }
            // A fresh store loaded from the file shows what reached the disk, not what the command
            // held in memory.
            HistoryStore store(history.string());
            store.load();
            EXPECT_EQ(store.entries().size(), c.recorded) << c.name;
            EXPECT_EQ(static_cast<std::size_t>(submitted), c.recorded) << c.name;
        }
    }
    fs::remove(history);
}

// A wrong image outweighs an image file that cannot be written: 3, not 1, and the
// results are printed before either is reported.
TEST(ValidatedRun, AWrongImageOutweighsAFailedImageWrite) {
    const fs::path dir = fs::path(::testing::TempDir()) / "quilvane_validated_full";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // On Linux /dev/full can be opened but fails writes with the no-space error. The link gives it
    // a .ppm name, so the failure comes while the image is being written.
    fs::create_symlink("/dev/full", dir / "full.ppm");
    for (const bool fault : {false, true}) {
        RunOptions options;
        options.mode = RunMode::single;
        options.shape = small_shape();
        options.record_history = false;
        options.image_path = (dir / "full.ppm").string();
        RunEnvironment env;
        env.reference = {small_shape(), small_digests()};
        env.inject_fault = fault;
        std::ostringstream out, err;
        EXPECT_EQ(run_benchmark_command(options, env, out, err), fault ? 3 : 1);
        // Two spaces before the word keep the search from matching 'not validated'.
        EXPECT_NE(out.str().find(fault ? "INVALID (1 tiles differ)" : "  valid"), std::string::npos)
            << out.str();
        EXPECT_NE(err.str().find("failed: No space left on device"), std::string::npos)
            << err.str();
    }
    fs::remove_all(dir);
}

TEST(ValidatedRun, APowerPolicyThatHoldsTheProcessorBackIsNotedOnEveryLineAndInJson) {
    for (const bool performance : {false, true}) {
        for (const bool json : {false, true}) {
            RunOptions options;
            options.mode = RunMode::both;
            options.shape = small_shape();
            options.json = json;
            options.record_history = false;
            options.submit = false;
            RunEnvironment env;
            env.reference = {small_shape(), small_digests()};
            // The policy's texts are the same in both rounds and only the performance flag
            // changes, so the flag alone must decide whether the note appears.
            env.power_policy = {"powersave", "balance_power", "", performance};
            env.energy_root = "/nonexistent";
            std::ostringstream out, err;
            ASSERT_EQ(run_benchmark_command(options, env, out, err), 0) << err.str();
            const std::string note =
                "power policy: governor powersave, energy preference balance_power (not "
                "performance)";
            if (json) {
                const nlohmann::json report = nlohmann::json::parse(out.str());
                // The JSON gives the flag in its own key, and its text leaves out the words 'not
                // performance' that the line form adds.
                EXPECT_EQ(report["power_policy"]["performance"], performance);
                EXPECT_EQ(report["power_policy"]["text"],
                          "governor powersave, energy preference balance_power");
                continue;
            }
            std::istringstream lines(out.str());
            int noted = 0;
            for (std::string line; std::getline(lines, line);) {
                noted += line.ends_with("valid  " + note) ? 1 : 0;
            }
            // RunMode::both prints one result line for the single run and one for the multi run,
            // hence two notes.
            EXPECT_EQ(noted, performance ? 0 : 2) << out.str();
        }
    }
}

// A run under another processor's emulation says so on its line and in the machine's
// description; a native one says nothing of it.
TEST(ValidatedRun, AnEmulatedRunIsNamedOnItsLineAndInJson) {
    for (const bool emulated : {false, true}) {
        for (const bool json : {false, true}) {
            RunOptions options;
            options.mode = RunMode::single;
            options.shape = small_shape();
            options.json = json;
            options.record_history = false;
            options.submit = false;
            RunEnvironment env;
            env.reference = {small_shape(), small_digests()};
            env.power_policy = PowerPolicy{};
            env.energy_root = "/nonexistent";
            // machine has to hold a value before its members are set. Supplying it here fixes the
            // emulation flag, so the result does not depend on where the test runs.
            env.machine = SystemInfo{};
            env.machine->cpu_name = "Test CPU";
            env.machine->emulated = emulated;
            std::ostringstream out, err;
            ASSERT_EQ(run_benchmark_command(options, env, out, err), 0) << err.str();
            if (json) {
                const nlohmann::json machine = nlohmann::json::parse(out.str())["machine"];
                // A native run leaves the key out altogether instead of writing false.
                EXPECT_EQ(machine.contains("emulated"), emulated) << machine.dump();
                continue;
            }
            const std::string text = out.str();
            const std::string line = text.substr(0, text.find('\n', text.find("single")));
            EXPECT_EQ(line.ends_with("valid  emulated: this program runs under another "
                                     "processor's emulation"),
                      emulated)
                << text;
        }
    }
}

TEST(ScalingCommand, ValidatedPointsKeptAsTheirOwnTypeAndMarkedWhereCoresAreShared) {
    const fs::path history = fs::path(::testing::TempDir()) / "quilvane_scaling.json";
    fs::remove(history);
    ScalingEnvironment env;
    env.shape = small_shape();
    env.reference = {small_shape(), small_digests()};
    // Four logical processors on three cores: 1, 2 and 3 threads can each have a core, and the
    // fourth has to share one. That is why only the point at index 3, with 4 threads, is marked
    // with shares_cores. The two processor classes are counted separately, 2 and 2, and the first
    // reaches the report as performance_processors.
    env.logical_processors = 4;
    env.physical_cores = 3;
    env.classes = {2, 2};
    env.history_path = history.string();
    std::ostringstream out, err;
    ASSERT_EQ(run_scaling_command({"--json"}, env, out, err), 0) << err.str();
    const nlohmann::json report = nlohmann::json::parse(out.str());
    const nlohmann::json& points = report["points"];
    ASSERT_EQ(points.size(), 4u);  // 1, 2, 3 (the cores), 4
    const int threads[] = {1, 2, 3, 4};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i]["threads"], threads[i]);
        EXPECT_EQ(points[i]["valid"], true);
        EXPECT_EQ(points[i]["shares_cores"], i == 3);
        // Efficiency is the speedup per thread: a speedup of 3 on 4 threads would be 0.75.
        EXPECT_NEAR(points[i]["efficiency"].get<double>(),
                    points[i]["speedup"].get<double>() / threads[i], 1e-12);
    }
    // The one-thread point is the base of the speedups, so its own is exactly 1 and its efficiency
    // 100 %.
    EXPECT_EQ(points[0]["speedup"], 1.0);
    EXPECT_EQ(report["performance_processors"], 2);
    EXPECT_EQ(report["interrupted"], false);

    HistoryStore store(history.string());
    store.load();
    ASSERT_EQ(store.entries().size(), 4u);
    for (const HistoryEntry& e : store.entries()) {
        EXPECT_EQ(e.type, EntryType::scaling);
    }
    // Scaling points have a type of their own, so they do not become best scores of the single or
    // multi kind, even though one of them ran with one thread.
    EXPECT_EQ(store.best_score(EntryType::single), 0);
    EXPECT_EQ(store.best_score(EntryType::multi), 0);

    std::ostringstream text, text_err;
    ASSERT_EQ(run_scaling_command({"--max", "2", "--no-history"}, env, text, text_err), 0);
    EXPECT_NE(text.str().find("(2 performance and 2 efficiency logical processors)"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("100.0%  valid\n"), std::string::npos) << text.str();
    store.load();
    EXPECT_EQ(store.entries().size(), 4u);  // --no-history kept nothing more
    fs::remove(history);

    std::ostringstream bad_out, bad_err;
    EXPECT_EQ(run_scaling_command({"--max", "0"}, env, bad_out, bad_err), 2);
    EXPECT_EQ(bad_out.str(), "");
}

TEST(ValidatedRun, EnergyThatCannotBeReadIsNotApplicableNeverZero) {
    const fs::path root = fs::path(::testing::TempDir()) / "quilvane_energy_root";
    fs::remove_all(root);
    // A directory where the counter should be: it opens but does not read.
    fs::create_directories(root / "class/powercap/intel-rapl:0/energy_uj");
    // Root cannot read a directory as a file either, so the outcome does not depend on the rights
    // of the user running the tests. The path follows Linux's powercap layout, with this folder in
    // the place of /sys.
    for (const bool json : {false, true}) {
        RunOptions options;
        options.mode = RunMode::single;
        options.shape = small_shape();
        options.json = json;
        options.record_history = false;
        options.submit = false;
        RunEnvironment env;
        env.reference = {small_shape(), small_digests()};
        env.energy_root = root.string();
        std::ostringstream out, err;
        ASSERT_EQ(run_benchmark_command(options, env, out, err), 0) << err.str();
        if (json) {
            const nlohmann::json run = nlohmann::json::parse(out.str())["runs"][0];
            EXPECT_EQ(run["energy"],
                      "n/a (needs permission to read " +
                          (root / "class" / "powercap" / "intel-rapl:0" / "energy_uj").string() +
                          ")");
            // Null figures keep a reader from taking a missing measurement for zero energy; the
            // reason is in the energy text.
            EXPECT_EQ(run["energy_joules"], nullptr);
            EXPECT_EQ(run["average_watts"], nullptr);
            EXPECT_EQ(run["points_per_watt"], nullptr);
        } else {
            EXPECT_EQ(out.str().find("energy"), std::string::npos) << out.str();
        }
    }
    fs::remove_all(root);
}

StressEnvironment small_stress_environment() {
    StressEnvironment env;
    env.shape = small_shape();
    env.reference = {small_shape(), small_digests()};
    env.minute_ns = 1;  // every loop starts after "the minutes" have passed: one loop
    // A fixed clock and no temperature: the first must show as 3400, the second as n/a in text and
    // null in JSON.
    env.sensors = [] { return StressSensorSample{3400.0, std::nullopt}; };
    env.interrupted = [] { return false; };
    env.poll_ms = 1;
    return env;
}

TEST(StressCommand, OneCleanLoopIsStable) {
    StressOptions options;
    options.minutes = 1;
    options.threads = 2;
    std::ostringstream out, err;
    EXPECT_EQ(run_stress_command(options, small_stress_environment(), out, err), 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("loop 1  seconds="), std::string::npos) << text;
    EXPECT_NE(text.find("clock_mhz=3400  temperature_c=n/a  invalid_tiles=0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Stability test: 2 threads, at least 1 minute,"), std::string::npos)
        << text;
    // One loop has nothing earlier to differ from, so the drift is zero.
    EXPECT_NE(text.find("STABLE: 1 loop, 0 errors\nScore drift: +0.0 %"), std::string::npos)
        << text;
}

TEST(StressCommand, AnInjectedFaultEndsUnstableWithOneInvalidTile) {
    StressOptions options;
    options.threads = 2;
    options.inject_fault = true;
    options.json = true;
    StressEnvironment env = small_stress_environment();
    // Ten "minutes" of 0.1 s: several loops of the small image even under emulation or on
    // a busy machine, where one loop can take a third of a second.
    env.minute_ns = 100'000'000;
    std::ostringstream out, err;
    EXPECT_EQ(run_stress_command(options, env, out, err), 3);
    const nlohmann::json doc = nlohmann::json::parse(out.str());
    EXPECT_EQ(doc["verdict"], "unstable");
    ASSERT_GE(doc["loops"].size(), 2u);
    int invalid = 0;
    for (const nlohmann::json& loop : doc["loops"]) {
        invalid += loop["invalid_tiles"].get<int>();
        EXPECT_EQ(loop["clock_mhz"], 3400.0);
        EXPECT_TRUE(loop["temperature_c"].is_null());
    }
    // The fault goes into the first loop alone, and the sum over all loops shows that the later
    // ones match the reference again. One bad loop is enough for the unstable verdict and exit
    // code 3, although the loops go on after it.
    EXPECT_EQ(doc["loops"][0]["invalid_tiles"], 1);
    EXPECT_EQ(invalid, 1);
    EXPECT_TRUE(doc["score_drift_percent"].is_number());  // several loops
    EXPECT_EQ(doc["fault_injected"], true);

    // The text says so before the loops and beside the verdict.
    options.json = false;
    std::ostringstream text;
    EXPECT_EQ(run_stress_command(options, env, text, err), 3);
    // The notice has to come directly before the first loop line, since the search text joins the
    // two with a newline.
    EXPECT_NE(text.str().find(std::string(kFaultInjectedText) + "\nloop 1 "), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("UNSTABLE: 1 invalid tile in 1 of "), std::string::npos);
    EXPECT_NE(text.str().find("(the fault was injected with --inject-fault: the check works)"),
              std::string::npos)
        << text.str();
}

TEST(StressCommand, WithoutAnInjectedFaultNothingSaysSo) {
    StressOptions options;
    options.threads = 2;
    options.json = true;
    std::ostringstream out, err;
    EXPECT_EQ(run_stress_command(options, small_stress_environment(), out, err), 0);
    // The key is written in either case, so a script need not test whether it is there.
    EXPECT_EQ(nlohmann::json::parse(out.str())["fault_injected"], false);
}

// The size options give a short check of another image: it is checked against a
// first render of itself, so a flipped bit is still found.
TEST(StressCommand, AnotherImageIsCheckedAgainstItsOwnFirstRender) {
    StressEnvironment env = small_stress_environment();
    env.shape = benchmark_config(1);  // the options' image is used, not this
    for (const bool inject : {false, true}) {
        // The limit of 0.001 seconds becomes a tiny part of a minute that lasts 1 ns here, so one
        // loop uses it up. The duration is still reported in the unit it was given in.
        ParsedStressOptions parsed =
            parse_stress_options({"--width", "40", "--height", "24", "--spp", "2", "--tile", "16",
                                  "--seconds", "0.001", "--threads", "2"});
        ASSERT_TRUE(parsed.options) << parsed.error;
        parsed.options->inject_fault = inject;
        std::ostringstream out, err;
        // The fault must miss the reference render: put into both images, it would cancel out and
        // the exit code would be 0.
        EXPECT_EQ(run_stress_command(*parsed.options, env, out, err), inject ? 3 : 0) << err.str();
        EXPECT_NE(out.str().find("Custom image 40x24, 2 spp: checked against a first render"),
                  std::string::npos)
            << out.str();
        EXPECT_NE(out.str().find("at least 0.001 seconds"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(inject ? "UNSTABLE: 1 invalid tile" : "STABLE: 1 loop, 0 errors"),
                  std::string::npos)
            << out.str();
    }
}

// Ctrl-C during `scaling --json`: the points measured so far, marked interrupted.
TEST(ScalingCommand, InterruptedJsonStillListsThePointsMeasured) {
    const fs::path history = fs::path(::testing::TempDir()) / "quilvane_scaling_interrupted.json";
    fs::remove(history);
    ScalingEnvironment env;
    // Large enough that the two-thread point is still running when the
    // interruption is seen after the first point.
    env.shape = small_shape();
    // This makes 640 x 360 x 16 = 3,686,400 samples, against 40 x 24 x 2 = 1,920 in the small
    // shape.
    env.shape.width = 640;
    env.shape.height = 360;
    env.shape.samples_per_pixel = 16;
    env.logical_processors = 2;
    env.physical_cores = 2;
    env.history_path = history.string();
    // The callback reads the history file itself, so it turns true only once the first point is
    // saved. It needs the command to save each point as it is measured; saving them together at
    // the end would leave it false throughout.
    env.interrupted = [&history] {
        HistoryStore recorded(history.string());
        recorded.load();
        return !recorded.entries().empty();  // Ctrl-C once a point is kept
    };
    std::ostringstream out, err;
    // 130 is the shell convention for a program ended by Ctrl-C: 128 plus signal number 2.
    EXPECT_EQ(run_scaling_command({"--json"}, env, out, err), 130) << err.str();
    const nlohmann::json report = nlohmann::json::parse(out.str());
    EXPECT_EQ(report["interrupted"], true);
    ASSERT_EQ(report["points"].size(), 1u) << out.str();
    EXPECT_EQ(report["points"][0]["threads"], 1);
    EXPECT_NE(err.str().find("Cancelled: the scaling run stopped at 2 threads."), std::string::npos)
        << err.str();
    fs::remove(history);
}

TEST(StressCommand, CtrlCPrintsTheFinishedLoopsAndExits130) {
    StressOptions options;
    options.minutes = 1000;
    options.threads = 2;
    StressEnvironment env = small_stress_environment();
    // Minutes have their real length here, so the 1000 of them do not run out and the interruption
    // is what ends the run.
    env.minute_ns = 60'000'000'000;
    std::ostringstream out, err;
    // Turns true as soon as the second loop's line is in the output. The stream has no lock, so
    // the callback must be called on the thread that writes those lines.
    env.interrupted = [&out] { return out.str().find("loop 2 ") != std::string::npos; };
    EXPECT_EQ(run_stress_command(options, env, out, err), 130);
    const std::string text = out.str();
    EXPECT_EQ(text.find("loop 3 "), std::string::npos) << text;
    EXPECT_NE(text.find("Interrupted: the loop in progress is not counted.\n"
                        "STABLE: 2 loops, 0 errors\nScore drift: "),
              std::string::npos)
        << text;

    options.json = true;
    std::ostringstream json_out;
    // True from the start: the first loop is abandoned and the list stays empty.
    env.interrupted = [] { return true; };
    EXPECT_EQ(run_stress_command(options, env, json_out, err), 130);
    const nlohmann::json doc = nlohmann::json::parse(json_out.str());
    EXPECT_EQ(doc["verdict"], "interrupted");
    EXPECT_TRUE(doc["loops"].empty());
    EXPECT_TRUE(doc["score_drift_percent"].is_null());  // no loops, no drift
    EXPECT_EQ(doc["threads"], 2);
    EXPECT_EQ(doc["program_version"], program_version());

    // Interrupted before any loop: no "STABLE: 0 loops" verdict.
    options.json = false;
    std::ostringstream none;
    EXPECT_EQ(run_stress_command(options, env, none, err), 130);
    // The word is also part of UNSTABLE, so this rules out either verdict.
    EXPECT_EQ(none.str().find("STABLE"), std::string::npos) << none.str();
    EXPECT_NE(none.str().find("Interrupted before the first loop finished"), std::string::npos);
}

TEST(StressOptions, ParsesEveryFlagAndRejectsBadOnes) {
    const ParsedStressOptions ok =
        parse_stress_options({"--minutes", "5", "--threads", "3", "--json", "--inject-fault"});
    ASSERT_TRUE(ok.options) << ok.error;
    EXPECT_EQ(ok.options->minutes, 5);
    EXPECT_EQ(ok.options->threads, 3);
    EXPECT_TRUE(ok.options->json);
    EXPECT_TRUE(ok.options->inject_fault);
    const ParsedStressOptions defaults = parse_stress_options({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->minutes, 10);
    EXPECT_EQ(defaults.options->threads, 0);
    // The first element names its type because braces alone give the range loop nothing to deduce.
    // Among the rows, 20000 minutes is above a week of 10080 minutes, and --minutes with --seconds
    // is refused, as both set the duration.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--minutes"},
                                                {"--minutes", "0"},
                                                {"--threads", "-2"},
                                                {"--minutes", "-1.5"},
                                                {"--minutes", "20000"},
                                                {"--seconds", "0"},
                                                {"--seconds", "ten"},
                                                {"--minutes", "1", "--seconds", "30"},
                                                {"--spp", "0"},
                                                {"--depth", "5000"},
                                                {"--loops", "3"}}) {
        EXPECT_FALSE(parse_stress_options(bad).options) << bad.front();
    }
    // Fractions of a minute, or seconds, for a short check.
    const std::pair<std::vector<std::string>, double> durations[] = {
        {{"--minutes", "1.5"}, 1.5}, {{"--minutes", "0.25"}, 0.25}, {{"--seconds", "30"}, 0.5}};
    for (const auto& [args, minutes] : durations) {
        const ParsedStressOptions parsed = parse_stress_options(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_DOUBLE_EQ(parsed.options->minutes, minutes) << args.front();
        EXPECT_EQ(parsed.options->in_seconds, args.front() == "--seconds");
        EXPECT_FALSE(parsed.options->custom_shape);
    }
    const ParsedStressOptions sized = parse_stress_options({"--width", "64", "--spp", "4"});
    // Both optionals are tested before the lines below look through them. Settings not given keep
    // the benchmark's value, as the height of 1080 does.
    ASSERT_TRUE(sized.options && sized.options->custom_shape) << sized.error;
    EXPECT_EQ(sized.options->custom_shape->width, 64);
    EXPECT_EQ(sized.options->custom_shape->height, 1080);
    EXPECT_EQ(sized.options->custom_shape->samples_per_pixel, 4);
}

}  // namespace
}  // namespace quilvane
