#pragma once

// A scripted HTTPS server on 127.0.0.1 for the transport and client tests. It
// records every request exactly as received and answers with the raw bytes a
// test gives, so it can also cut an answer short or never answer at all.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_pki.h"

namespace quilvane::test {

struct ReceivedRequest {
    std::string head;  // request line and headers, up to and including the blank line
    std::string body;  // the Content-Length bytes after the head

    std::string request_line() const { return head.substr(0, head.find("\r\n")); }
};

struct ScriptedReply {
    std::string bytes;  // sent unchanged
    // After the bytes: close the connection, or keep it open and silent until
    // the client gives up or the server stops.
    bool hang = false;
};

// A complete answer with Content-Length.
ScriptedReply http_reply(int status, const std::string& body);

using ReplyScript = std::function<ScriptedReply(const ReceivedRequest&)>;

class TlsTestServer {
  public:
    enum class Handshake { complete, never };

    TlsTestServer(const TestCertificate& certificate, ReplyScript script,
                  Handshake handshake = Handshake::complete);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<ReceivedRequest> requests();

  private:
    void accept_loop();
    void serve(int socket);
    void wait_for_stop();

    TestCertificate certificate_;
    ReplyScript script_;
    Handshake handshake_;
    int listener_ = -1;
    std::uint16_t port_ = 0;

    std::mutex mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace quilvane::test
