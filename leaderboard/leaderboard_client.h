#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/leaderboard_endpoint.h"
#include "leaderboard/leaderboard_entry.h"

namespace quilvane {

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
    explicit LeaderboardClient(LeaderboardEndpoint endpoint = compiled_leaderboard_endpoint());
    ~LeaderboardClient();
    LeaderboardClient(const LeaderboardClient&) = delete;
    LeaderboardClient& operator=(const LeaderboardClient&) = delete;

    // Fetches the ranking of `type` ("single" selects single_entries, any
    // other text multi_entries) and replaces that list.
    void start_fetch(const std::string& type);
    // Posts a finished run; once the server accepts it, fetches that type's
    // ranking again.
    void start_submit(const std::string& cpu_name, const std::string& type, std::int32_t score,
                      std::int32_t threads);
    // Asks every worker to stop and joins them all, in the order started; returns
    // when no request is running.
    void stop_all();

    // Copies taken under the matching lock.
    std::vector<LeaderboardEntry> copy_entries(const std::string& type);
    std::string copy_fetch_error();
    std::string copy_submit_status();

    std::mutex entries_mutex;
    std::vector<LeaderboardEntry> single_entries;
    std::vector<LeaderboardEntry> multi_entries;
    std::atomic<std::int32_t> in_flight{0};
    std::string fetch_error;
    std::string submit_status;
    std::mutex status_mutex;
    std::vector<std::jthread> workers;
    std::mutex workers_mutex;

  private:
    void fetch_leaderboard(const std::string& type);
    void submit_result(const std::string& cpu_name, const std::string& type, std::int32_t score,
                       std::int32_t threads);
    // GET, parse and swap in the list of `type`; throws on any failure.
    void refresh_entries(const std::string& type);
    void set_fetch_error(std::string text);
    void set_submit_status(std::string text);

    LeaderboardEndpoint endpoint_;
};

}  // namespace quilvane
