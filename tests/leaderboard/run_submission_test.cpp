/*
 * Checks how a finished run and the machine it ran on become the submission sent to the
 * leaderboard. One test passes a recorded history entry, a benchmark result and a machine
 * description through submission_for and compares what comes out with expected values. The other
 * calls submitting_machine with a history path in a temporary directory, to show that the machine
 * id is kept in a file beside that path and that a damaged id file yields an error and an empty
 * id.
 */
#include "leaderboard/run_submission.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "history/machine_id.h"
#include "version/program_version.h"

namespace quilvane {
namespace {

HistoryEntry recorded_single() {
    HistoryEntry e;
    e.date = "2026-03-04T05:06:07";
    e.cpu = "Test CPU";
    e.type = EntryType::single;
    e.score = 3490;
    e.time_seconds = 85.95;
    e.threads = 1;
    return e;
}

TEST(RunSubmission, CarriesTheEntryItsVersionAndTheMachine) {
    const SubmittingMachine machine{"00112233445566778899aabbccddeeff", 16, 8, "Linux 6.1"};
    struct Case {
        std::optional<bool> valid;
        bool sent_valid;
    };
    // Only a run checked against the reference is claimed valid.
    for (const Case c : {Case{true, true}, Case{std::nullopt, false}}) {
        BenchResult result;
        result.valid = c.valid;
        const RunSubmission s = submission_for(recorded_single(), result, machine);
        EXPECT_EQ(s.cpu_name, "Test CPU");
        EXPECT_EQ(s.type, BenchMode::single);
        EXPECT_EQ(s.score, 3490);
        EXPECT_EQ(s.threads, 1);
        ASSERT_TRUE(s.details.has_value());
        // The details are compared as one value. The time of 85.95 comes from the entry, while 16
        // and 8 are the machine's logical processors and physical cores, in that order.
        const SubmissionDetails expected{kScoreVersion,
                                         std::string(program_version()),
                                         85.95,
                                         c.sent_valid,
                                         machine.machine_id,
                                         16,
                                         8,
                                         "Linux 6.1"};
        EXPECT_EQ(*s.details, expected);
    }
    // The score version belongs to the entry: one recorded with version 1 is submitted as 1, while
    // an entry that leaves the field alone went out above with kScoreVersion.
    HistoryEntry older = recorded_single();
    older.score_version = 1;
    EXPECT_EQ(submission_for(older, BenchResult{}, machine).details->score_version, 1);
    EXPECT_FALSE(submission_for(recorded_single(), BenchResult{}, machine).details->emulated);
    SubmittingMachine emulated = machine;
    emulated.emulated = true;
    EXPECT_TRUE(submission_for(recorded_single(), BenchResult{}, emulated).details->emulated);
}

TEST(RunSubmission, MachineIdComesFromBesideTheHistory) {
    std::random_device random;
    // The directory is only named here, not created. The first submitting_machine call has to
    // create it, or the write to machine_id.txt further down would have nowhere to go.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quilvane-submission-" + std::to_string(random()));
    const std::string history = (dir / "history.json").string();
    SystemInfo info;
    info.logical_processors = 4;
    info.physical_cores = 2;
    info.os_name = "Test OS";
    std::string error;
    const SubmittingMachine first = submitting_machine(info, history, error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(is_machine_id(first.machine_id));
    EXPECT_EQ(first.logical_processors, 4);
    EXPECT_EQ(first.physical_cores, 2);
    EXPECT_EQ(first.os_name, "Test OS");
    // The second call must read the stored id back; drawing a new one would make one machine look
    // like two.
    EXPECT_EQ(submitting_machine(info, history, error).machine_id, first.machine_id);

    std::ofstream((dir / "machine_id.txt").string(), std::ios::trunc) << "not an id";
    const SubmittingMachine without = submitting_machine(info, history, error);
    EXPECT_EQ(without.machine_id, "");
    EXPECT_NE(error.find("machine_id.txt"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quilvane
