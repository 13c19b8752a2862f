// The service's whole request, from the bytes a client sends to the bytes it is answered,
// read as a session reads it: the header block and its checks, the parser with the server's
// limits, the framing checks, the routes, the submission parser and a SQLite store; no
// sockets. Up to a few requests are read one after another from one input, as on a
// kept-alive connection; the client closes its side after its last byte. The first byte is
// the size of the pieces the bytes arrive in.
//
// Properties: how the bytes are split on the way changes nothing that is read; every answer
// is a well-formed HTTP message that reads back as sent (status, a length that matches the
// body, no line break inside a header value), a JSON answer is JSON, a page holds no script,
// and a stored submission stays within the stored limits.

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fuzz_check.h"
#include "server/api/network_key.h"
#include "server/http/http_routes.h"
#include "server/http/request_exchange.h"
#include "server/http/request_reader.h"
#include "server/limits/rate_limiter.h"
#include "server/results/submission.h"
#include "server/store/submission_store.h"

namespace quilvane {
namespace {

namespace http = boost::beast::http;
using boost::beast::error_code;

constexpr int kMaxRequestsPerInput = 4;
// The time a request has for the store: as the server gives it.
constexpr auto kStoreTime = std::chrono::seconds(5);

// One service for the whole run: a store per input would cost more than the request.
struct Service {
    fuzz::ScratchFolder folder;
    std::unique_ptr<ISubmissionStore> store =
        open_submission_store((folder.path() / "leaderboard.db").string());
    LeaderboardService service{*store, SubmitPolicy{1, 0, 2.0}};
    RateLimiter limiter{0, std::chrono::minutes(1)};
    LeaderboardApi api{service, limiter};
    HttpRoutes routes{api};
    ServerOptions options = [] {
        ServerOptions o;
        o.plain_http = true;  // behind one reverse proxy: X-Forwarded-For is read
        o.trusted_proxies = 1;
        return o;
    }();
};

Service& service() {
    static Service instance;
    return instance;
}

bool is_header_safe(boost::beast::string_view value) {
    const std::string_view text(value.data(), value.size());
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The answer as written, read back by a client's parser.
void check_answer(const ApiReply& reply, const HttpResponse& response) {
    FUZZ_CHECK(reply.status >= 200 && reply.status <= 599, "status out of range");
    for (const auto& field : response) {
        FUZZ_CHECK(is_header_safe(field.value()), "line break inside a header value");
    }
    if (!reply.body_file.empty()) {
        // An export, sent from its file as it is read: the file is the answer's body.
        std::ifstream file(reply.body_file, std::ios::binary);
        std::ostringstream body;
        body << file.rdbuf();
        FUZZ_CHECK(file.is_open(), "an export's file that cannot be read");
        if (reply.content_type.starts_with("application/json")) {
            FUZZ_CHECK(nlohmann::json::accept(body.str()), "an export that is not JSON");
        }
        return;
    }
    std::ostringstream wire;
    wire << response;
    const std::string bytes = wire.str();
    http::response_parser<http::string_body> reader;
    reader.eager(true);
    reader.body_limit(bytes.size());
    error_code ec;
    const std::size_t used = reader.put(boost::asio::buffer(bytes), ec);
    FUZZ_CHECK(!ec && reader.is_done(), "the answer does not read back");
    FUZZ_CHECK(used == bytes.size(), "bytes after the answer's end");
    const auto& read = reader.get();
    FUZZ_CHECK(read.result_int() == static_cast<unsigned>(reply.status), "status changed");
    FUZZ_CHECK(read.body() == reply.body, "body changed on the wire");
    if (reply.content_type.starts_with("application/json")) {
        FUZZ_CHECK(nlohmann::json::accept(reply.body), "a JSON answer that is not JSON");
    }
    if (reply.content_type.starts_with("text/html")) {
        FUZZ_CHECK(reply.body.find("<script") == std::string::npos, "a page with a script");
    }
}

// A stored submission keeps the limits its parser enforces.
void check_stored(Service& s, const ApiReply& reply) {
    const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
    if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer()) {
        return;
    }
    const ApiReply stored =
        s.api.get_result(std::to_string(answer["id"].get<std::int64_t>()), deadline_in(kStoreTime));
    if (stored.status != 200) {
        return;  // set aside as an outlier
    }
    const auto record = nlohmann::json::parse(stored.body);
    const auto text_within = [&record](const char* key, std::size_t limit) {
        return !record.contains(key) || !record[key].is_string() ||
               record[key].get_ref<const std::string&>().size() <= limit;
    };
    FUZZ_CHECK(text_within("cpu_name", kMaxCpuNameBytes), "stored name past its limit");
    FUZZ_CHECK(text_within("os_name", kMaxOsNameBytes), "stored system past its limit");
    FUZZ_CHECK(text_within("program_version", kMaxShortTextBytes), "stored version too long");
}

}  // namespace
}  // namespace quilvane

namespace quilvane {
namespace {

// What a reader made of some bytes, to compare two ways of feeding it.
struct Reading {
    ReadState state = ReadState::reading;
    std::optional<ApiReply> refusal;
    std::optional<HttpRequest> request;
    std::string left;
};

// Reads one request from `bytes` arriving in pieces of `piece` bytes (all at once for 0),
// the client closing its side after the last one.
Reading read_request(std::string_view bytes, std::size_t piece) {
    RequestReader reader;
    std::string received;
    const std::size_t step = piece == 0 ? bytes.size() : piece;
    std::size_t fed = 0;
    while (fed < bytes.size() && reader.state() == ReadState::reading) {
        const std::string_view next = bytes.substr(fed, step);
        received.append(next);
        fed += next.size();
        reader.read(received);
    }
    reader.end_of_stream();
    Reading reading;
    reading.state = reader.state();
    reading.left = received.append(bytes.substr(fed));
    if (reader.state() == ReadState::refused) {
        reading.refusal = reader.refusal();
    } else if (reader.state() == ReadState::read) {
        reading.request = reader.release();
    }
    return reading;
}

std::string wire_of(const HttpRequest& request) {
    std::ostringstream wire;
    wire << request;
    return wire.str();
}

void check_same_reading(const Reading& whole, const Reading& pieces) {
    FUZZ_CHECK(whole.state == pieces.state, "a reading that depends on how the bytes came");
    if (whole.refusal) {
        FUZZ_CHECK(whole.refusal->status == pieces.refusal->status &&
                       whole.refusal->body == pieces.refusal->body,
                   "a refusal that depends on how the bytes came");
    }
    FUZZ_CHECK(whole.left == pieces.left, "a request that ends where the bytes were cut");
    if (whole.request) {
        FUZZ_CHECK(wire_of(*whole.request) == wire_of(*pieces.request),
                   "a request that depends on how the bytes came");
    }
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    if (size == 0) {
        return 0;
    }
    Service& s = service();
    const std::size_t piece = data[0] % 16 == 0 ? 1 : data[0];
    std::string_view rest = fuzz::as_text(data + 1, size - 1);
    for (int i = 0; i < kMaxRequestsPerInput && !rest.empty(); ++i) {
        // The bytes of one request, then those that follow it; the reader says where it ends.
        const Reading reading = read_request(rest, 0);
        check_same_reading(reading, read_request(rest, piece));
        if (reading.state == ReadState::refused) {
            check_answer(*reading.refusal, response_of(*reading.refusal, false, 11));
            return 0;
        }
        if (reading.state != ReadState::read) {
            return 0;  // cut inside its header block: closed without an answer
        }
        const HttpRequest& request = *reading.request;
        rest.remove_prefix(rest.size() - reading.left.size());
        FUZZ_CHECK(request.body().size() <= kMaxBodyBytes, "a body past the limit was read");
        if (const auto refusal = framing_refusal(request)) {
            check_answer(*refusal, response_of(*refusal, false, 11));
            return 0;
        }
        const std::string client = client_address_of(request, "127.0.0.1", s.options);
        FUZZ_CHECK(!client.empty(), "no client address");
        (void)limit_key(client);
        const ApiReply reply =
            routed_answer(s.routes, request, "127.0.0.1", s.options, deadline_in(kStoreTime));
        check_answer(reply,
                     response_of(reply, request.keep_alive(), request.version() == 10 ? 10 : 11));
        if (request.method() == http::verb::post && reply.status == 200) {
            check_stored(s, reply);
        }
        if (!request.keep_alive()) {
            return 0;
        }
    }
    return 0;
}
