#include "leaderboard/leaderboard_client.h"

#include <exception>
#include <utility>

#include "leaderboard/http_transport.h"
#include "leaderboard/leaderboard_protocol.h"

namespace quilvane {
namespace {

// Counts one request body for as long as it runs.
class InFlight {
  public:
    explicit InFlight(std::atomic<std::int32_t>& counter) : counter_(counter) { ++counter_; }
    ~InFlight() { --counter_; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

  private:
    std::atomic<std::int32_t>& counter_;
};

std::string unable_to_start(const std::exception& failure) {
    return std::string("Could not start the request: ") + failure.what();
}

}  // namespace

LeaderboardClient::LeaderboardClient(LeaderboardEndpoint endpoint)
    : endpoint_(std::move(endpoint)) {}

LeaderboardClient::~LeaderboardClient() {
    stop_all();
}

void LeaderboardClient::start_fetch(const std::string& type) {
    try {
        const std::lock_guard lock(workers_mutex);
        workers.emplace_back([this, type] { fetch_leaderboard(type); });
    } catch (const std::exception& failure) {
        // No thread (or no room to keep it): the request does not run.
        set_fetch_error(unable_to_start(failure));
    }
}

void LeaderboardClient::start_submit(const std::string& cpu_name, const std::string& type,
                                     std::int32_t score, std::int32_t threads) {
    try {
        const std::lock_guard lock(workers_mutex);
        workers.emplace_back([this, cpu_name, type, score, threads] {
            submit_result(cpu_name, type, score, threads);
        });
    } catch (const std::exception& failure) {
        set_submit_status("Submit error: " + unable_to_start(failure));
    }
}

void LeaderboardClient::stop_all() {
    const std::lock_guard lock(workers_mutex);
    for (std::jthread& worker : workers) {
        worker.request_stop();
    }
    for (std::jthread& worker : workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    workers.clear();
}

std::vector<LeaderboardEntry> LeaderboardClient::copy_entries(const std::string& type) {
    const std::lock_guard lock(entries_mutex);
    return type == "single" ? single_entries : multi_entries;
}

std::string LeaderboardClient::copy_fetch_error() {
    const std::lock_guard lock(status_mutex);
    return fetch_error;
}

std::string LeaderboardClient::copy_submit_status() {
    const std::lock_guard lock(status_mutex);
    return submit_status;
}

void LeaderboardClient::refresh_entries(const std::string& type) {
    std::vector<LeaderboardEntry> entries = parse_ranking(http_get(endpoint_, ranking_path(type)));
    const std::lock_guard lock(entries_mutex);
    (type == "single" ? single_entries : multi_entries) = std::move(entries);
}

void LeaderboardClient::fetch_leaderboard(const std::string& type) {
    const InFlight counted(in_flight);
    try {
        refresh_entries(type);
        set_fetch_error({});
    } catch (const std::exception& failure) {
        try {
            set_fetch_error(failure.what());
        } catch (const std::exception&) {
            // Out of memory for the message itself: nothing more can be shown.
        }
    }
}

void LeaderboardClient::submit_result(const std::string& cpu_name, const std::string& type,
                                      std::int32_t score, std::int32_t threads) {
    const InFlight counted(in_flight);
    try {
        set_submit_status("Submitting...");
        const std::string answer =
            http_post(endpoint_, kApiPath, submission_body(cpu_name, type, score, threads));
        check_submission_answer(answer);
        refresh_entries(type);
        set_submit_status("Submitted OK (" + type + " " + std::to_string(score) + ")");
    } catch (const std::exception& failure) {
        try {
            set_submit_status(std::string("Submit error: ") + failure.what());
        } catch (const std::exception&) {
            // Out of memory for the message itself: nothing more can be shown.
        }
    }
}

void LeaderboardClient::set_fetch_error(std::string text) {
    const std::lock_guard lock(status_mutex);
    fetch_error = std::move(text);
}

void LeaderboardClient::set_submit_status(std::string text) {
    const std::lock_guard lock(status_mutex);
    submit_status = std::move(text);
}

}  // namespace quilvane
