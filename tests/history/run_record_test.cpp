/*
 * Checks what becomes of a finished run: whether it is kept in the history, handed to the submit
 * callback, or both, and which energy figures go with it. finished_run builds the input and
 * expected_entry the entry it should turn into. Tests that check what was saved read the file back
 * through a second HistoryStore, so an entry held only in memory would not pass. Callbacks append
 * to local vectors, which shows both what was passed on and in which order.
 */
#include "history/run_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace quilvane {
namespace {

// An absent `valid` means the image was not checked, and value_or(true) then gives 0 invalid
// tiles, as for a valid run; only an explicit false gives 3.
BenchResult finished_run(std::optional<bool> valid, bool timer_ok = true, bool busy = false) {
    BenchResult r;
    r.timer_ok = timer_ok;
    r.busy = busy;
    r.other_load_percent = busy ? 48.0 : 1.5;
    r.type = BenchMode::multi;
    r.score = 5120;
    r.time_seconds = 58.6;
    r.threads = 8;
    r.date = "2026-03-04T05:06:07";
    r.valid = valid;
    r.invalid_tiles = valid.value_or(true) ? 0 : 3;
    return r;
}

// Mirrors the values in finished_run, so a change to one needs the same change in the other. The
// whole entry is compared, which also catches a field that was filled in unexpectedly.
HistoryEntry expected_entry(bool busy) {
    HistoryEntry e;
    e.busy = busy;
    e.other_load_percent = busy ? 48.0 : 1.5;
    e.date = "2026-03-04T05:06:07";
    e.cpu = "Test CPU @ 3.4GHz";
    e.type = EntryType::multi;
    e.score = 5120;
    e.time_seconds = 58.6;
    e.threads = 8;
    return e;  // 1920 x 1080, 128 samples: the entry's defaults
}

struct ValidityCase {
    const char* name;
    std::optional<bool> valid;
    bool timer_ok;
    bool busy;
    RunRecordOutcome outcome;
    std::size_t kept;  // entries in the history and submissions alike
};

class RecordFinishedRun : public ::testing::TestWithParam<ValidityCase> {};

// The history in memory, the submitted list and the reloaded file must agree on the count: a run
// that is not counted is neither saved nor submitted, while a busy one goes through both with its
// flag and load figure.
TEST_P(RecordFinishedRun, KeepsAndSubmitsTheSameEntryUnlessTheRunMeasuredNothing) {
    const ValidityCase& c = GetParam();
    test::TempDir dir;
    HistoryStore history(dir.file("history.json"));
    std::vector<HistoryEntry> submitted;
    const RunRecordOutcome outcome = record_finished_run(
        finished_run(c.valid, c.timer_ok, c.busy), "Test CPU @ 3.4GHz",
        {&history, [&](const HistoryEntry& e, const BenchResult&) { submitted.push_back(e); }, {}});
    EXPECT_EQ(outcome, c.outcome);
    // These must be ASSERTs: the indexing further down would run past the end of an empty vector.
    ASSERT_EQ(history.entries().size(), c.kept);
    ASSERT_EQ(submitted.size(), c.kept);
    HistoryStore reloaded(dir.file("history.json"));
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), c.kept);
    if (c.kept == 1) {
        EXPECT_EQ(history.entries()[0], expected_entry(c.busy));
        EXPECT_EQ(submitted[0], expected_entry(c.busy));
        EXPECT_EQ(reloaded.entries()[0], expected_entry(c.busy));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Validity, RecordFinishedRun,
    ::testing::Values(
        ValidityCase{"valid", true, true, false, RunRecordOutcome::recorded, 1},
        ValidityCase{"not_validated", std::nullopt, true, false, RunRecordOutcome::recorded, 1},
        ValidityCase{"wrong_image", false, true, false, RunRecordOutcome::not_counted, 0},
        ValidityCase{"timer_check_failed", true, false, false, RunRecordOutcome::not_counted, 0},
        ValidityCase{"busy_is_kept_flagged", true, true, true, RunRecordOutcome::recorded, 1}),
    [](const ::testing::TestParamInfo<ValidityCase>& tested) { return tested.param.name; });

// A history that cannot be written loses nothing else: the failure is said first,
// then the run is still submitted, and it stays in memory.
TEST(RecordFinishedRunSaveFailure, SaysTheLostSaveThenStillSubmits) {
    test::TempDir dir;
    // The temporary stream is closed at the end of this statement, leaving a regular file named
    // "blocker". The history path goes through it as if it were a folder, so saving has to fail.
    std::ofstream(dir.file("blocker")) << "a file where the folder should be";
    HistoryStore history((dir.path() / "blocker" / "history.json").string());
    // Both callbacks write to the one list, so comparing it checks their order as well as that
    // each ran once.
    std::vector<std::string> events;
    const RunRecordOutcome outcome = record_finished_run(
        finished_run(true), "Test CPU @ 3.4GHz",
        {&history, [&](const HistoryEntry&, const BenchResult&) { events.push_back("submit"); },
         [&](const HistoryStore& h) { events.push_back("lost " + h.path()); }});
    EXPECT_EQ(outcome, RunRecordOutcome::not_saved);
    EXPECT_EQ(events, (std::vector<std::string>{"lost " + history.path(), "submit"}));
    EXPECT_EQ(history.entries().size(), 1u);
}

// Without a history (a run not to be recorded) the run is only submitted.
TEST(RecordFinishedRunWithoutHistory, OnlySubmits) {
    std::vector<HistoryEntry> submitted;
    // With a null history there is nothing to save, yet the outcome is still `recorded`, and the
    // submitted entry is the same one a history would have received.
    EXPECT_EQ(record_finished_run(
                  finished_run(true), "Test CPU @ 3.4GHz",
                  {nullptr,
                   [&](const HistoryEntry& e, const BenchResult&) { submitted.push_back(e); },
                   {}}),
              RunRecordOutcome::recorded);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], expected_entry(false));
}

// The energy figures follow from the joules, the time and the score; what cannot be
// known stays absent rather than 0.
TEST(RunEnergy, FiguresFromTheJoulesOnlyWhereTheyCanBeComputed) {
    struct Case {
        const char* name;
        std::optional<double> joules;
        double seconds;
        std::optional<double> watts, points_per_watt;
    };
    // For the measured case, 2930 J / 58.6 s = 50 W, and 5120 points / 50 W = 102.4. With 0 J the
    // power is a known 0 W, but points per watt would divide by zero, so only that figure is
    // absent.
    const Case cases[] = {
        {"measured", 2930.0, 58.6, 50.0, 102.4},
        {"unknown", std::nullopt, 58.6, std::nullopt, std::nullopt},
        {"no time to divide by", 2930.0, 0.0, std::nullopt, std::nullopt},
        {"no energy used", 0.0, 58.6, 0.0, std::nullopt},
        {"a negative reading is no reading", -5.0, 58.6, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        HistoryEntry e = expected_entry(false);
        e.time_seconds = c.seconds;
        e.average_watts = 99.0;  // replaced, or cleared when unknown
        set_run_energy(e, c.joules);
        // Zero joules is a reading and is kept; a negative one is stored as absent. For an unknown
        // reading value_or gives 0.0, the condition holds, and the expected value is c.joules,
        // itself absent.
        EXPECT_EQ(e.energy_joules, c.joules.value_or(0.0) >= 0.0 ? c.joules : std::nullopt)
            << c.name;
        // Checked with ASSERT so that the dereferences below are reached only when both sides hold
        // a value.
        ASSERT_EQ(e.average_watts.has_value(), c.watts.has_value()) << c.name;
        ASSERT_EQ(e.points_per_watt.has_value(), c.points_per_watt.has_value()) << c.name;
        if (c.watts) {
            EXPECT_DOUBLE_EQ(*e.average_watts, *c.watts) << c.name;
        }
        if (c.points_per_watt) {
            EXPECT_DOUBLE_EQ(*e.points_per_watt, *c.points_per_watt) << c.name;
        }
    }
}

TEST(RecordFinishedRunEnergy, TheKeptAndSubmittedEntryCarriesTheFigures) {
    test::TempDir dir;
    HistoryStore history(dir.file("history.json"));
    std::vector<HistoryEntry> submitted;
    record_finished_run(
        finished_run(true), "Test CPU @ 3.4GHz",
        {&history, [&](const HistoryEntry& e, const BenchResult&) { submitted.push_back(e); }, {}},
        2930.0);
    HistoryStore reloaded(dir.file("history.json"));
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    ASSERT_EQ(submitted.size(), 1u);
    // Comparing the reloaded entry with the submitted one shows that the energy figures survive
    // being written to the file and read back.
    EXPECT_EQ(reloaded.entries()[0], submitted[0]);
    EXPECT_EQ(reloaded.entries()[0].energy_joules, 2930.0);
    ASSERT_TRUE(reloaded.entries()[0].points_per_watt.has_value());
    EXPECT_DOUBLE_EQ(*reloaded.entries()[0].points_per_watt, 102.4);
}

// A scaling point is kept as its own type, so it never counts as a best score; a
// point that measured nothing is not kept.
TEST(RecordScalingPoint, KeptAsScalingUnlessItsChecksFailed) {
    test::TempDir dir;
    HistoryStore history(dir.file("history.json"));
    // All three points go to the same store, so the single entry found after reloading is this
    // first one; the failed image and the failed timer check added nothing.
    EXPECT_EQ(record_scaling_point(finished_run(true), "Test CPU @ 3.4GHz", history),
              RunRecordOutcome::recorded);
    EXPECT_EQ(record_scaling_point(finished_run(false), "Test CPU @ 3.4GHz", history),
              RunRecordOutcome::not_counted);
    EXPECT_EQ(record_scaling_point(finished_run(true, false), "Test CPU @ 3.4GHz", history),
              RunRecordOutcome::not_counted);
    HistoryStore reloaded(dir.file("history.json"));
    reloaded.load();
    ASSERT_EQ(reloaded.entries().size(), 1u);
    HistoryEntry expected = expected_entry(false);
    expected.type = EntryType::scaling;
    EXPECT_EQ(reloaded.entries()[0], expected);
    // The kept entry has a score of 5120, so a best multi score of 0 shows that the scaling type
    // keeps it out.
    EXPECT_EQ(reloaded.best_score(EntryType::multi), 0);
}

}  // namespace
}  // namespace quilvane
