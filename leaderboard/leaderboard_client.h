#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/leaderboard_endpoint.h"
#include "leaderboard/leaderboard_entry.h"
#include "leaderboard/leaderboard_protocol.h"

namespace quilvane {

// How an answer that is not JSON at all is reported: as the JSON library's own
// parse error, or described in plain words ("the server's answer is not JSON
// (HTML, 38 bytes)"), for a terminal where the library's text says little.
enum class NonJsonAnswer { library_error, described };

// What is known locally of the leaderboard service: one ranking per test
// type, the last fetch error, the last submission's status and the number of
// requests in progress. Each fetch and submission runs on a new worker thread;
// the operations are called on the UI thread and return at once.
//
// The panel reads the fields directly: `in_flight` with an atomic load, the
// texts under `status_mutex`, one list under `entries_mutex`, copying and
// releasing the lock before drawing. No thread ever holds two of the three
// mutexes at once.
class LeaderboardClient {
  public:
    explicit LeaderboardClient(LeaderboardEndpoint endpoint = compiled_leaderboard_endpoint(),
                               NonJsonAnswer non_json = NonJsonAnswer::described);
    ~LeaderboardClient();
    LeaderboardClient(const LeaderboardClient&) = delete;
    LeaderboardClient& operator=(const LeaderboardClient&) = delete;

    // Fetches the ranking of `type` and replaces its list (single_entries or
    // multi_entries).
    void start_fetch(BenchMode type);
    // Posts a finished run; once the server accepts it, fetches that type's
    // ranking again and keeps the address of the result's page, if any.
    void start_submit(RunSubmission submission);
    // The bare four-key submission.
    void start_submit(const std::string& cpu_name, BenchMode type, std::int32_t score,
                      std::int32_t threads);
    // Joins every worker, in the order started, letting each request finish;
    // returns when no request is running.
    void stop_all();
    // Abandons every request in progress (within about a tenth of a second)
    // and joins the workers: for closing the window without waiting for a
    // slow or unreachable server.
    void abort_all();

    // Copies taken under the matching lock.
    std::vector<LeaderboardEntry> copy_entries(BenchMode type);
    std::string copy_fetch_error();
    std::string copy_submit_status();
    // The page of the last accepted submission; empty while submitting, after a
    // failure, or when the service named none.
    std::string copy_result_url();

    // Both status texts, and which of them was set last.
    struct StatusTexts {
        std::string fetch_error;
        std::string submit_status;
        bool fetch_error_is_newer = false;
        std::string result_url;  // see copy_result_url
    };
    StatusTexts copy_status();

    // One worker thread and whether its request has ended, so that finished
    // workers are joined as new ones start instead of piling up until exit.
    struct Worker {
        std::jthread thread;
        std::unique_ptr<std::atomic<bool>> finished;
    };

    std::mutex entries_mutex;
    std::vector<LeaderboardEntry> single_entries;
    std::vector<LeaderboardEntry> multi_entries;
    std::atomic<std::int32_t> in_flight{0};
    std::string fetch_error;
    std::string submit_status;
    std::string result_url;  // under status_mutex, set with submit_status
    // Which text was set last: each set takes the next number of status_events.
    std::uint64_t status_events = 0;
    std::uint64_t fetch_error_event = 0;
    std::uint64_t submit_status_event = 0;
    std::mutex status_mutex;
    std::vector<Worker> workers;
    std::mutex workers_mutex;

  private:
    // Joins and drops the workers whose request has ended; under workers_mutex.
    void join_finished_workers();
    // Starts `body` on a new worker; throws when no thread can be started.
    template <class Body>
    void start_worker(Body body);
    void join_all(bool abandon);

    void fetch_leaderboard(BenchMode type, const std::stop_token& stop);
    void submit_result(const RunSubmission& submission, const std::stop_token& stop);
    // GET, parse and swap in the list of `type`; throws on any failure.
    void refresh_entries(BenchMode type, const std::stop_token& stop);
    // The list of `type`; under entries_mutex.
    std::vector<LeaderboardEntry>& entries_of(BenchMode type);
    void set_fetch_error(std::string text);
    void set_submit_status(std::string text, std::string url = {});

    LeaderboardEndpoint endpoint_;
    NonJsonAnswer non_json_;
};

}  // namespace quilvane
