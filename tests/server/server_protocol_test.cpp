// The real binary over plain HTTP on 127.0.0.1: how requests are framed and answered on one
// connection (transfer codings, Host, HEAD, 405).
#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;

// Runs the server binary afresh for each test, writes raw request bytes to one connection and
// judges the reply stream as plain text. Requests are sent back to back, so the number and order
// of status lines in the reply show which of them were answered and where each answer ended. SetUp
// must see the server listening before conversation() can connect. Because conversation() reads
// until nothing more arrives, the byte strings end with a request that asks for the connection to
// be closed.
class ServerProtocolTest : public testing::Test {
  protected:
    void SetUp() override {
        server_ = std::make_unique<test::ServerProcess>(
            std::vector<std::string>{"--http", "--port", std::to_string(port_), "--db",
                                     (dir_.path() / "protocol.db").string(), "--submit-limit", "0",
                                     "--confirm-networks", "1"},
            dir_.path() / "server.log");
        // A fatal failure here makes GoogleTest skip the test body, so no test talks to a server
        // that never came up.
        ASSERT_TRUE(server_->wait_until_listening(port_, 10s)) << server_->log();
    }

    // Everything the server sends on one connection for the given bytes, until it closes.
    std::string conversation(const std::string& requests) {
        test::RawConnection connection(port_);
        // ASSERT_TRUE would not compile here, since it needs a function returning void; after a
        // failed connect the code carries on and the caller's checks fail too.
        EXPECT_TRUE(connection.connected());
        connection.send_all(requests);
        std::string received;
        // The 5s limit goes to each receive_all call, not to the whole conversation; the first
        // empty part ends the loop.
        for (std::string part; !(part = connection.receive_all(5s)).empty();) {
            received += part;
        }
        return received;
    }

    // Declared before server_, so it is destroyed after it: the process object goes first, while
    // the directory object for its database and log still exists.
    test::TempDir dir_;
    int port_ = test::free_loopback_port();
    std::unique_ptr<test::ServerProcess> server_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Stepping by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Serves as both probe and terminator: it gets an answer only if the connection survived what came
// before, and its Connection: close lets conversation() finish.
const std::string kFollowUp =
    "GET /api.php?type=single&version=unversioned HTTP/1.1\r\nHost: x\r\nConnection: "
    "close\r\n\r\n";

TEST_F(ServerProtocolTest, BadFramingIsRefusedAndNothingAfterItIsRead) {
    const std::string body = R"({"cpu_name":"Framed","score":10,"threads":1,"type":"single"})";
    char size[8];
    // Chunk sizes are hexadecimal: the 60 bytes of body give "3c".
    std::snprintf(size, sizeof size, "%zx", body.size());
    // The parentheses make a std::string first, as a char array and a literal cannot be added. The
    // zero-size chunk and blank line end the body.
    const std::string chunked_body = size + ("\r\n" + body) + "\r\n0\r\n\r\n";
    struct Case {
        const char* label;
        std::string request;  // sent with kFollowUp behind it on the same connection
        int status;
        std::string contains;
    };
    const std::vector<Case> cases = {
        {"chunked, identity (the body would run on as a request)",
         "POST /api.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n" +
             chunked_body,
         400, "only Transfer-Encoding: chunked"},
        {"identity with a length",
         "POST /api.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body,
         400, "only Transfer-Encoding: chunked"},
        {"two chunked lines",
         "POST /api.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
         "chunked\r\n\r\n" +
             chunked_body,
         400, R"("error")"},  // refused by the HTTP parser itself
        {"no Host", "GET /api.php?type=single HTTP/1.1\r\n\r\n", 400, "Host header missing"},
        {"two Hosts", "GET /api.php?type=single HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400,
         "more than one Host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string received = conversation(c.request + kFollowUp);
        EXPECT_EQ(test::status_of(received), c.status) << received;
        EXPECT_NE(test::body_of(received).find(c.contains), std::string::npos) << received;
        // kFollowUp is a valid request that would draw its own status line, so a count of one
        // means it was not served.
        EXPECT_EQ(count_of(received, "HTTP/1.1 "), 1u) << "a second answer: " << received;
        EXPECT_NE(received.find("Connection: close"), std::string::npos) << received;
    }
    // Sound framing on the same path is served, the follow-up included.
    const std::string sound = conversation(
        "POST /api.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
        "application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
        chunked_body + kFollowUp);
    EXPECT_EQ(count_of(sound, "HTTP/1.1 200"), 2u) << sound;
    // The key is cpu, not the submitted cpu_name, so a mere echo of the request body would not
    // match.
    EXPECT_NE(sound.find(R"("cpu":"Framed")"), std::string::npos) << sound;
}

TEST_F(ServerProtocolTest, HeadAnswersWithoutABodyAnd405NamesTheMethods) {
    // The plain GET is the yardstick: HEAD must announce the length of this body, and the last
    // pipelined answer must repeat it.
    const std::string get = conversation(kFollowUp);
    ASSERT_EQ(test::status_of(get), 200) << get;
    const std::string get_length = "Content-Length: " + std::to_string(test::body_of(get).size());

    const std::string received = conversation(
        "HEAD /api.php?type=single&version=unversioned HTTP/1.1\r\nHost: x\r\n\r\n"
        "HEAD /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"
        "DELETE /api.php HTTP/1.1\r\nHost: x\r\n\r\n"
        "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n" +
        kFollowUp);
    // Five answers in order, each starting where the one before ended: HEAD bodies would
    // show up as text between them.
    std::vector<std::string> answers;
    // The search starts at at + 1 to pass over the current status line. With status lines at 0 and
    // 120 in 300 characters, the pieces are 0 to 120 and 120 to 300; for the last one next is
    // npos, and substr cuts the oversized count at the end of the text.
    for (std::size_t at = 0; at < received.size();) {
        const auto next = received.find("HTTP/1.1 ", at + 1);
        answers.push_back(received.substr(at, next - at));
        at = next == std::string::npos ? received.size() : next;
    }
    // Fatal, because the checks below index answers[0] to answers[4].
    ASSERT_EQ(answers.size(), 5u) << received;
    EXPECT_EQ(test::status_of(answers[0]), 200);
    EXPECT_NE(answers[0].find(get_length), std::string::npos) << answers[0];
    EXPECT_TRUE(answers[0].ends_with("\r\n\r\n")) << answers[0];
    EXPECT_EQ(test::status_of(answers[1]), 404);
    EXPECT_TRUE(answers[1].ends_with("\r\n\r\n")) << answers[1];
    EXPECT_EQ(test::status_of(answers[2]), 405);
    EXPECT_NE(answers[2].find("Allow: GET, HEAD, POST\r\n"), std::string::npos) << answers[2];
    EXPECT_EQ(test::status_of(answers[3]), 405);
    // The closing line break pins the end of the list, so "GET, HEAD, POST" would not pass here.
    EXPECT_NE(answers[3].find("Allow: GET, HEAD\r\n"), std::string::npos) << answers[3];
    EXPECT_EQ(test::body_of(answers[4]), test::body_of(get));
}

// The value of header name in an answer's head; empty when absent.
std::string header_of(const std::string& answer, const std::string& name) {
    // The leading line break ties the match to the start of a header line, so a longer name ending
    // in the same letters is not taken. Case must match as well.
    const auto at = answer.find("\r\n" + name + ": ");
    // A match beyond the first blank line lies in the body and counts as absent.
    if (at == std::string::npos || at > answer.find("\r\n\r\n")) {
        return {};
    }
    // The 4 covers the line break before the name and the ": " after it. In "HTTP/1.1 200 OK"
    // followed by an ETag line, at is 15 and the value starts at 15 + 4 + 4 = 23.
    const auto start = at + name.size() + 4;
    return answer.substr(start, answer.find("\r\n", start) - start);
}

TEST_F(ServerProtocolTest, AnExportAsksToBeRevalidatedAndACurrentCopyGetsNoBody) {
    const std::string get =
        conversation("GET /export.csv HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(test::status_of(get), 200) << get;
    const std::string etag = header_of(get, "ETag");
    const std::string last_modified = header_of(get, "Last-Modified");
    // Both validators are sent back below, so without them the conditional requests would prove
    // nothing.
    ASSERT_FALSE(etag.empty()) << get;
    ASSERT_FALSE(last_modified.empty()) << get;
    // no-cache permits storing the copy but demands a check with the server before each reuse.
    EXPECT_EQ(header_of(get, "Cache-Control"), "no-cache");

    // The validators go in separate requests because If-None-Match takes precedence over
    // If-Modified-Since when both are present.
    const std::string received = conversation(
        "GET /export.csv HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + etag + "\r\n\r\n" +
        "GET /export.csv HTTP/1.1\r\nHost: x\r\nIf-Modified-Since: " + last_modified + "\r\n\r\n" +
        "GET /export/2026-99-99.csv HTTP/1.1\r\nHost: x\r\n\r\n" + kFollowUp);
    std::vector<std::string> answers;
    for (std::size_t at = 0; at < received.size();) {
        const auto next = received.find("HTTP/1.1 ", at + 1);
        answers.push_back(received.substr(at, next - at));
        at = next == std::string::npos ? received.size() : next;
    }
    ASSERT_EQ(answers.size(), 4u) << received;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::status_of(answers[i]), 304) << answers[i];
        EXPECT_TRUE(answers[i].ends_with("\r\n\r\n")) << "no body: " << answers[i];
        EXPECT_EQ(header_of(answers[i], "ETag"), etag);
        // header_of gives an empty string for a missing header, so this expects no Content-Length
        // on a 304.
        EXPECT_EQ(header_of(answers[i], "Content-Length"), "");
    }
    EXPECT_EQ(test::status_of(answers[2]), 400) << answers[2];
    // Unlike the framing errors, a 400 for an impossible date leaves the connection usable, so the
    // follow-up is still answered.
    EXPECT_EQ(test::status_of(answers[3]), 200) << "the connection goes on";
}

}  // namespace
}  // namespace quilvane
