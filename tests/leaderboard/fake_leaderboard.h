#pragma once

// A leaderboard server for client tests: answers each request line with the
// reply a test set for it (404 otherwise) and can hold answers back until the
// test lets them go.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "test_trust.h"
#include "tls_test_server.h"

namespace quilvane::test {

class FakeLeaderboard {
  public:
    explicit FakeLeaderboard(const TestTrust& trust)
        : endpoint_(trust.endpoint(0)),
          server_(trust.server, [this](const ReceivedRequest& request) { return reply(request); }) {
        endpoint_.port = server_.port();
    }

    // `request_line` such as "GET /api.php?type=single HTTP/1.1".
    void answer(const std::string& request_line, ScriptedReply reply) {
        const std::lock_guard lock(mutex_);
        replies_[request_line] = std::move(reply);
    }
    void answer(const std::string& request_line, int status, const std::string& body) {
        answer(request_line, http_reply(status, body));
    }
    // Answers wait until release().
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // Waits (boundedly) until `count` requests have arrived.
    bool wait_for_requests(std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (server_.requests().size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    const LeaderboardEndpoint& endpoint() const { return endpoint_; }
    TlsTestServer& server() { return server_; }

  private:
    ScriptedReply reply(const ReceivedRequest& request) {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
        const auto found = replies_.find(request.request_line());
        return found != replies_.end() ? found->second : http_reply(404, "no such page");
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::map<std::string, ScriptedReply> replies_;
    LeaderboardEndpoint endpoint_;
    TlsTestServer server_;
};

inline constexpr const char* kGetSingle = "GET /api.php?type=single HTTP/1.1";
inline constexpr const char* kGetMulti = "GET /api.php?type=multi HTTP/1.1";
inline constexpr const char* kPost = "POST /api.php HTTP/1.1";

}  // namespace quilvane::test
