// The client's real record building (leaderboard/run_submission, leaderboard_protocol) against
// the service's real checks (server/results/submission) and answer, so that what one side
// sends and the other accepts cannot drift apart again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "contract/result_record.h"
#include "leaderboard/leaderboard_protocol.h"
#include "leaderboard/run_submission.h"
#include "server/api/leaderboard_api.h"
#include "server/api/pages/page_site.h"
#include "server/api/pages/page_text.h"
#include "server/api/result_views.h"
#include "server/results/submission.h"
#include "server/store/submission_store.h"
#include "test_support.h"

namespace quilvane {
namespace {

using Json = nlohmann::json;

struct RecordedRun {
    const char* label;
    HistoryEntry entry;
    BenchResult result;
    bool ranked;  // counts for the ranking (a busy run is shown, never ranked)
};

// A run as the benchmark records it: the history entry and the engine's result agree.
RecordedRun recorded(const char* label, BenchMode mode, std::int32_t score, std::int32_t threads,
                     std::optional<double> other_load_percent, bool busy) {
    RecordedRun run{label, {}, {}, !busy};
    HistoryEntry& e = run.entry;
    e.date = "2026-12-18T04:00:00";
    e.cpu = "Contract Test CPU 16-Core";
    e.type = entry_type_of(mode);
    e.score = score;
    e.time_seconds = 300000.0 / score;
    e.threads = threads;
    e.other_load_percent = other_load_percent;
    e.busy = busy;
    BenchResult& r = run.result;
    r.type = mode;
    r.score = score;
    r.time_seconds = e.time_seconds;
    r.threads = threads;
    r.date = e.date;
    r.valid = true;
    r.other_load_percent = other_load_percent;
    r.busy = busy;
    return run;
}

std::vector<RecordedRun> recorded_runs() {
    std::vector<RecordedRun> runs;
    runs.push_back(recorded("clean single-core run", BenchMode::single, 3490, 1, 2.5, false));
    // Beside a program that keeps one logical processor busy and a little more: 115 % of one.
    runs.push_back(recorded("busy multi-core run", BenchMode::multi, 41000, 16, 115.0, true));
    // Other programs took most of the machine for a while: 9.4 of its 16 logical processors.
    runs.push_back(
        recorded("interrupted multi-core run", BenchMode::multi, 12000, 16, 940.0, true));
    RecordedRun energy =
        recorded("run with energy figures", BenchMode::multi, 52000, 16, 0.0, false);
    energy.entry.energy_joules = 512.4;
    energy.entry.average_watts = 88.3;
    energy.entry.points_per_watt = 588.9;
    runs.push_back(energy);
    return runs;
}

const SubmittingMachine kMachine{"00112233445566778899aabbccddeeff", 16, 8, "Linux 6.1"};
// What the machine probe leaves when it can tell nothing: no id, counts of 0, no system name.
const SubmittingMachine kUnknownMachine{"", 0, 0, ""};

// The client's body for run on machine is valid for the service and means the same there.
void expect_accepted_as_meant(const RecordedRun& run, const SubmittingMachine& machine) {
    const std::string body = submission_body(submission_for(run.entry, run.result, machine));
    const ParsedSubmission parsed = parse_submission(body);
    ASSERT_EQ(parsed.status, ParsedSubmission::Status::valid) << parsed.error << "\n" << body;
    // What the service reads is what the client meant.
    const Submission& s = parsed.submission;
    EXPECT_EQ(s.cpu_name, run.entry.cpu);
    EXPECT_EQ(s.score, run.entry.score);
    EXPECT_EQ(s.threads, run.entry.threads);
    EXPECT_EQ(s.type == RankingType::single, run.result.type == BenchMode::single);
    EXPECT_EQ(s.busy, run.entry.busy);
    EXPECT_EQ(s.other_load_percent, run.entry.other_load_percent);
    EXPECT_EQ(s.logical_processors.value_or(0), machine.logical_processors);
    EXPECT_EQ(s.os_name.value_or(""), machine.os_name);
    EXPECT_EQ(s.score_version, run.entry.score_version);
}

TEST(SubmissionContract, TheServiceAcceptsEveryRecordTheClientBuilds) {
    for (const SubmittingMachine& machine : {kMachine, kUnknownMachine}) {
        for (const RecordedRun& run : recorded_runs()) {
            SCOPED_TRACE(std::string(run.label) +
                         (machine.os_name.empty() ? ", unknown machine" : ""));
            expect_accepted_as_meant(run, machine);
        }
    }
}

TEST(SubmissionContract, EachRunIsAcknowledgedShownAndRankedOrNotAsItShouldBe) {
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "contract.db").string());
    LeaderboardService service(*store, SubmitPolicy{1, 0, 100.0});
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);
    PageSite pages(service);
    for (const RecordedRun& run : recorded_runs()) {
        SCOPED_TRACE(run.label);
        const std::string body = submission_body(submission_for(run.entry, run.result, kMachine));
        const ApiReply reply = api.post_submission(body, "203.0.113.9", {}, test::long_deadline());
        ASSERT_EQ(reply.status, 200) << reply.body;
        // The client's own reading of the answer: a refusal would throw "Server rejected: ".
        SubmissionReceipt receipt;
        ASSERT_NO_THROW(receipt = check_submission_answer(reply.body)) << reply.body;
        ASSERT_TRUE(receipt.id.has_value());

        const ApiReply page = pages.result(std::to_string(*receipt.id), test::long_deadline());
        ASSERT_EQ(page.status, 200);
        EXPECT_EQ(page.body.find("Busy machine") != std::string::npos, run.entry.busy);
        // The load is shown as a share of the whole machine of 16 logical processors.
        const std::string share =
            "used " + percent_text(*run.entry.other_load_percent / 16) + " of the machine";
        EXPECT_NE(page.body.find(share), std::string::npos) << share << "\n" << page.body;

        const Json ranking = Json::parse(api.get_ranking(std::string(to_text(run.result.type)),
                                                         std::nullopt, test::long_deadline())
                                             .body);
        bool listed = false;
        for (const Json& row : ranking["leaderboard"]) {
            listed = listed || (row["cpu"] == run.entry.cpu && row["avg_score"] == run.entry.score);
        }
        EXPECT_EQ(listed, run.ranked) << ranking.dump();
    }
}

// A record with every field the client can send, as the client writes it.
RunSubmission complete_record() {
    SubmissionDetails details{kNewestScoreVersion, "2.1.0", 12.5, true, "id-1", 8, 4, "Linux 6.1"};
    details.other_load_percent = 130.5;
    details.busy = true;
    return RunSubmission{"Contract Test CPU", BenchMode::multi, 24000, 8, details};
}

// The service checks every field of the record: one that holds a value of no field's type is
// refused with a reason that names it.
TEST(SubmissionContract, TheServiceChecksEveryFieldOfTheRecord) {
    RunSubmission record = complete_record();
    record.details->emulated = true;  // so that the body holds every key of the table
    const Json complete = Json::parse(submission_body(record));
    for (const RecordFieldInfo& info : kRecordFields) {
        SCOPED_TRACE(std::string(info.key));
        Json broken = complete;
        ASSERT_TRUE(broken.contains(info.key)) << "the client does not send it";
        // An emulated run is refused before the fields checked after it.
        broken["emulated"] = false;
        broken[std::string(info.key)] = Json::array();
        const ParsedSubmission parsed = parse_submission(broken.dump());
        EXPECT_EQ(parsed.status, ParsedSubmission::Status::invalid);
        EXPECT_NE(parsed.error.find(info.key), std::string::npos) << parsed.error;
    }
}

// What the client sends is what the service stores, reads back and publishes: every kept
// field has its column, comes back unchanged, and is an export column.
TEST(SubmissionContract, EveryKeptFieldIsStoredReadBackAndPublished) {
    const ParsedSubmission parsed = parse_submission(submission_body(complete_record()));
    ASSERT_EQ(parsed.status, ParsedSubmission::Status::valid) << parsed.error;
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "contract.db").string());
    const AddOutcome added =
        store->add(parsed.submission, "198.51.100.0/24", SubmitPolicy{}, test::long_deadline());
    ASSERT_TRUE(added.refusal.empty()) << added.refusal;
    const auto stored = store->result(added.id, test::long_deadline());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->submission, parsed.submission);

    const Json published = result_json(*stored, store->machine_id_key());
    std::set<std::string> columns;
    for (const ExportColumn& column : export_columns()) {
        columns.insert(std::string(column.name));
        EXPECT_TRUE(published.contains(column.name)) << column.name;
    }
    EXPECT_EQ(columns.size(), published.size()) << published.dump();
    for (const RecordFieldInfo& info : kRecordFields) {
        EXPECT_EQ(columns.count(std::string(info.key)), info.kept ? 1u : 0u) << info.key;
        if (info.kept) {
            EXPECT_FALSE(published[std::string(info.key)].is_null()) << info.key;
        }
    }
}

// The result page names each kept field by its label, or shows it otherwise: the processor
// as the heading, the score large, its test and version beside it, the logical processors
// with the threads, the image check as a mark, the busy flag as a note, and the machine id
// never.
TEST(SubmissionContract, TheResultPageShowsEveryKeptField) {
    const std::set<RecordField> shown_otherwise = {
        RecordField::cpu_name,   RecordField::score,
        RecordField::type,       RecordField::score_version,
        RecordField::valid,      RecordField::busy,
        RecordField::machine_id, RecordField::logical_processors};
    test::TempDir dir;
    auto store = open_submission_store((dir.path() / "contract.db").string());
    LeaderboardService service(*store, SubmitPolicy{1, 0, 100.0});
    RateLimiter limiter(0, std::chrono::minutes(1));
    LeaderboardApi api(service, limiter);
    const ApiReply reply = api.post_submission(submission_body(complete_record()), "203.0.113.9",
                                               {}, test::long_deadline());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const SubmissionReceipt receipt = check_submission_answer(reply.body);
    ASSERT_TRUE(receipt.id.has_value());
    const std::string page =
        PageSite(service).result(std::to_string(*receipt.id), test::long_deadline()).body;
    for (const RecordField field : kKeptRecordFields) {
        if (!shown_otherwise.contains(field)) {
            const std::string label = "<dt>" + std::string(record_field(field).label) + "</dt>";
            EXPECT_NE(page.find(label), std::string::npos) << label << "\n" << page;
        }
    }
    EXPECT_NE(page.find("Busy machine"), std::string::npos);
    EXPECT_NE(page.find("checked run"), std::string::npos);
    EXPECT_EQ(page.find("id-1"), std::string::npos) << "the machine id is never shown";
}

}  // namespace
}  // namespace quilvane
