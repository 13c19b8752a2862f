// The reading of one request from bytes as they arrive, as a session reads it.

#include "server/http/request_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilvane {
namespace {

const std::string kGet = "GET /api.php?type=single HTTP/1.1\r\nHost: x\r\n\r\n";
// The body is exactly the 11 bytes that Content-Length declares, so a request placed right after
// it starts at a known point.
const std::string kPost =
    "POST /api.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
    "Content-Length: 11\r\n\r\n{\"a\":\"b c\"}";

// What one run of the reader came to, copied out so that it outlives the reader.
struct Outcome {
    ReadState state = ReadState::reading;
    int status = 0;            // the refusal's, when refused
    std::string refusal_text;  // a part of its body
    std::string left;          // the bytes left for the next request
};

// Feeds `pieces` one after another as they would arrive, then ends the stream if asked.
Outcome read_pieces(const std::vector<std::string>& pieces, bool end_of_stream) {
    RequestReader reader;
    // One buffer serves the whole connection: new bytes are appended at its end, and the reader
    // takes what it has used off the front. What remains after the loop therefore belongs to the
    // next request.
    std::string received;
    for (const std::string& piece : pieces) {
        received += piece;
        reader.read(received);
    }
    // The end of the stream matters only for an unfinished request: inside the header block it
    // gives `ended`, inside the body a refusal with status 400.
    if (end_of_stream) {
        reader.end_of_stream();
    }
    Outcome outcome;
    outcome.state = reader.state();
    // The refusal is read only in the refused state; otherwise status keeps its 0, which the table
    // expects for cases that are not refused.
    if (reader.state() == ReadState::refused) {
        outcome.status = reader.refusal().status;
        outcome.refusal_text = reader.refusal().body;
    }
    outcome.left = received;
    return outcome;
}

TEST(RequestReader, ReadsOrRefusesAsTheServerAnswers) {
    struct Case {
        const char* label;
        std::vector<std::string> pieces;
        bool end_of_stream;
        ReadState state;
        int status;
        const char* refusal_text;
        std::string left;
    };
    // As long as the whole header limit by itself, so any header line or chunk size line that
    // carries it is over the limit.
    const std::string long_header(kMaxHeaderBytes, 'a');
    const std::vector<Case> cases = {
        {"a whole request", {kGet}, false, ReadState::read, 0, "", ""},
        {"a request and the next one", {kGet + kPost}, false, ReadState::read, 0, "", kPost},
        {"a body that comes a byte at a time",
         [] {
             // Makes each byte of the request its own piece, so every boundary, such as the one
             // between \r and \n, falls between two reads.
             std::vector<std::string> bytes;
             for (const char c : kPost) {
                 bytes.emplace_back(1, c);
             }
             return bytes;
         }(),
         false, ReadState::read, 0, "", ""},
        {"half a header block", {kGet.substr(0, 20)}, false, ReadState::reading, 0, "", ""},
        {"a connection that ends inside the header block",
         {kGet.substr(0, 20)},
         true,
         ReadState::ended,
         0,
         "",
         ""},
        {"a connection that ends inside the body",
         {kPost.substr(0, kPost.size() - 3)},
         true,
         ReadState::refused,
         400,
         "bad request",
         ""},
        {"a folded header line",
         {"GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n"},
         false,
         ReadState::refused,
         400,
         "folded",
         ""},
        {"a folded line that arrives in two pieces",
         {"GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n", "\tb\r\n\r\n"},
         false,
         ReadState::refused,
         400,
         "folded",
         ""},
        {"no end of the header block within its limit",
         {"GET / HTTP/1.1\r\nX: " + long_header},
         false,
         ReadState::refused,
         431,
         "request headers larger",
         ""},
        {"a body past the limit",
         {"POST /api.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n"},
         false,
         ReadState::refused,
         413,
         "body larger",
         ""},
        {"a request line that is not one",
         {"GARBAGE\r\n\r\n"},
         false,
         ReadState::refused,
         400,
         "bad request",
         ""},
        {"a chunk size line without end",
         {"POST /api.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5;" +
          long_header},
         false,
         ReadState::refused,
         400,
         "bad request",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome got = read_pieces(c.pieces, c.end_of_stream);
        EXPECT_EQ(got.state, c.state);
        EXPECT_EQ(got.status, c.status);
        EXPECT_NE(got.refusal_text.find(c.refusal_text), std::string::npos) << got.refusal_text;
        // Leftover bytes are compared only after a complete request, because only then must they
        // be intact for the next one. After a refusal or an early end the table makes no claim
        // about them.
        if (c.state == ReadState::read) {
            EXPECT_EQ(got.left, c.left);
        }
    }
}

TEST(RequestReader, AReadRequestKeepsItsBodyAndASilentConnectionIsNoRequest) {
    RequestReader reader;
    std::string received = kPost;
    reader.read(received);
    ASSERT_EQ(reader.state(), ReadState::read);
    EXPECT_TRUE(reader.begun());
    // The request is released only after the state was seen to be `read`; its body must come out
    // whole, with the blank inside it.
    EXPECT_EQ(reader.release().body(), "{\"a\":\"b c\"}");

    RequestReader silent;
    std::string nothing;
    // Reading an empty buffer must not count as the start of a request. This lets a caller tell an
    // idle connection from a request that was cut off.
    silent.read(nothing);
    EXPECT_FALSE(silent.begun());
    silent.end_of_stream();
    // A connection that closes without a byte ends quietly instead of being refused.
    EXPECT_EQ(silent.state(), ReadState::ended);
}

}  // namespace
}  // namespace quilvane
