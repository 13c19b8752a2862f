/*
 * Runs leaderboard fetches and submissions on worker threads and leaves their results in fields
 * that the UI thread reads. The start functions hand a body to start_worker; on the new thread it
 * calls the server, and refresh_entries swaps in the parsed ranking under entries_mutex. Outcomes,
 * good or bad, end as texts under status_mutex, because an exception must not leave a thread's
 * body. workers_mutex guards only the list of threads and is not taken by the bodies, so join_all
 * can hold it while waiting for them.
 */
#include "leaderboard/leaderboard_client.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "leaderboard/http_transport.h"
#include "leaderboard/leaderboard_protocol.h"

namespace quilvane {
namespace {

// Reads the server's answer with `read`; an answer that is not JSON at all
// fails with the library's parse error or, when asked, with a description.
template <class Read>
auto read_answer(const std::string& body, NonJsonAnswer non_json, Read read) {
    // Only a parse error is translated, so an empty body becomes "the server's answer is empty"
    // when described. JSON of the wrong shape and a rejected submission pass through with their
    // own messages.
    try {
        return read(body);
    } catch (const nlohmann::json::parse_error&) {
        if (non_json == NonJsonAnswer::library_error) {
            throw;
        }
        throw std::runtime_error(not_json_message(body));
    }
}

// Counts one request body for as long as it runs.
class InFlight {
  public:
    // Counting starts when the worker runs its body, so in_flight may still be 0 just after a
    // start function returns. The destructor takes the count back on exceptions too.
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

LeaderboardClient::LeaderboardClient(LeaderboardEndpoint endpoint, NonJsonAnswer non_json)
    : endpoint_(std::move(endpoint)), non_json_(non_json) {}

// The bodies use `this`, and endpoint_ is destroyed before the workers vector, so leaving the join
// to the jthread destructors would be too late.
LeaderboardClient::~LeaderboardClient() {
    stop_all();
}

void LeaderboardClient::join_finished_workers() {
    std::erase_if(workers, [](Worker& worker) {
        if (!worker.finished->load()) {
            return false;
        }
        worker.thread.join();  // its body has returned: at most a moment
        return true;
    });
}

template <class Body>
void LeaderboardClient::start_worker(Body body) {
    const std::lock_guard lock(workers_mutex);
    join_finished_workers();
    // The flag lives on the heap because the thread keeps its raw address, which must stay the
    // same when the Worker moves within the vector.
    Worker worker{{}, std::make_unique<std::atomic<bool>>(false)};
    // If push_back threw, the jthread's destructor would stop and join a request already running,
    // and the caller would report it as never started.
    workers.reserve(workers.size() + 1);  // no failure after the thread exists
    worker.thread = std::jthread(
        [body = std::move(body), finished = worker.finished.get()](std::stop_token stop) {
            body(stop);
            finished->store(true);
        });
    workers.push_back(std::move(worker));
}

void LeaderboardClient::start_fetch(BenchMode type) {
    try {
        start_worker([this, type](const std::stop_token& stop) { fetch_leaderboard(type, stop); });
    } catch (const std::exception& failure) {
        // No thread (or no room to keep it): the request does not run.
        set_fetch_error(unable_to_start(failure));
    }
}

void LeaderboardClient::start_submit(RunSubmission submission) {
    try {
        start_worker([this, submission = std::move(submission)](const std::stop_token& stop) {
            submit_result(submission, stop);
        });
    } catch (const std::exception& failure) {
        set_submit_status("Submit error: " + unable_to_start(failure));
    }
}

void LeaderboardClient::start_submit(const std::string& cpu_name, BenchMode type,
                                     std::int32_t score, std::int32_t threads) {
    start_submit(RunSubmission{cpu_name, type, score, threads, std::nullopt});
}

void LeaderboardClient::join_all(bool abandon) {
    const std::lock_guard lock(workers_mutex);
    if (abandon) {
        // All are told to stop before the first join, so the requests wind down together instead
        // of one after another.
        for (Worker& worker : workers) {
            worker.thread.request_stop();
        }
    }
    // Join before clear(): destroying a Worker frees its flag first and joins second, and a thread
    // still running would write to the freed flag.
    for (Worker& worker : workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
    workers.clear();
}

void LeaderboardClient::stop_all() {
    join_all(false);
}

void LeaderboardClient::abort_all() {
    join_all(true);
}

std::vector<LeaderboardEntry>& LeaderboardClient::entries_of(BenchMode type) {
    return type == BenchMode::single ? single_entries : multi_entries;
}

std::vector<LeaderboardEntry> LeaderboardClient::copy_entries(BenchMode type) {
    const std::lock_guard lock(entries_mutex);
    return entries_of(type);
}

std::string LeaderboardClient::copy_fetch_error() {
    const std::lock_guard lock(status_mutex);
    return fetch_error;
}

std::string LeaderboardClient::copy_submit_status() {
    const std::lock_guard lock(status_mutex);
    return submit_status;
}

std::string LeaderboardClient::copy_result_url() {
    const std::lock_guard lock(status_mutex);
    return result_url;
}

LeaderboardClient::StatusTexts LeaderboardClient::copy_status() {
    const std::lock_guard lock(status_mutex);
    // Example: a submit status takes event 1 and a fetch then takes 2, so 2 > 1 gives true, even
    // if that fetch succeeded and its text is empty. Before any event, 0 > 0 gives false.
    return StatusTexts{fetch_error, submit_status, fetch_error_event > submit_status_event,
                       result_url};
}

void LeaderboardClient::refresh_entries(BenchMode type, const std::stop_token& stop) {
    // Download and parsing run without the lock, so readers are not held up by the network, and a
    // throw leaves the old list in place.
    std::vector<LeaderboardEntry> entries =
        read_answer(http_get(endpoint_, ranking_path(type), stop), non_json_, parse_ranking);
    const std::lock_guard lock(entries_mutex);
    entries_of(type) = std::move(entries);
}

void LeaderboardClient::fetch_leaderboard(BenchMode type, const std::stop_token& stop) {
    const InFlight counted(in_flight);
    try {
        refresh_entries(type, stop);
        set_fetch_error({});
    } catch (const std::exception& failure) {
        // Building the message can itself throw, and an exception leaving the thread's body would
        // end the program.
        try {
            set_fetch_error(failure.what());
        } catch (const std::exception&) {
            // Out of memory for the message itself: nothing more can be shown.
        }
    }
}

void LeaderboardClient::submit_result(const RunSubmission& submission,
                                      const std::stop_token& stop) {
    const InFlight counted(in_flight);
    try {
        set_submit_status("Submitting...");
        const std::string answer =
            http_post(endpoint_, kApiPath, submission_body(submission), stop);
        std::string url =
            result_page_url(read_answer(answer, non_json_, check_submission_answer), endpoint_);
        // Calls refresh_entries rather than fetch_leaderboard, so fetch_error keeps its text and
        // event number and the request is counted once.
        refresh_entries(submission.type, stop);
        set_submit_status(std::string("Submitted OK (") + to_text(submission.type) + " " +
                              std::to_string(submission.score) + ")",
                          std::move(url));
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
    fetch_error_event = ++status_events;
}

void LeaderboardClient::set_submit_status(std::string text, std::string url) {
    const std::lock_guard lock(status_mutex);
    submit_status = std::move(text);
    // Callers that pass no URL clear the previous result's page here, in the same locked step as
    // the text.
    result_url = std::move(url);
    submit_status_event = ++status_events;
}

}  // namespace quilvane
