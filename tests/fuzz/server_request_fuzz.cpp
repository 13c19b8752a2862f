// The service's whole request, from the bytes a client sends to the bytes it is answered:
// HTTP framing (Boost.Beast's parser with the server's limits), the framing checks, the
// routes, the submission parser and a SQLite store; no sockets. Up to a few requests are
// read one after another from one input, as on a kept-alive connection.
//
// Properties: every answer is a well-formed HTTP message that reads back as sent (status,
// a length that matches the body, no line break inside a header value), a JSON answer is
// JSON, a page holds no script, and a stored submission stays within the stored limits.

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    Service& s = service();
    std::string_view rest = fuzz::as_text(data, size);
    for (int i = 0; i < kMaxRequestsPerInput && !rest.empty(); ++i) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(kMaxHeaderBytes);
        parser.body_limit(kMaxBodyBytes);
        parser.eager(true);
        error_code ec;
        std::size_t used = 0;
        while (!parser.is_done() && used < rest.size()) {
            const std::size_t taken =
                parser.put(boost::asio::buffer(rest.data() + used, rest.size() - used), ec);
            used += taken;
            if (ec == http::error::need_more) {
                ec = {};
                if (taken == 0) {
                    break;  // the rest is not a whole request
                }
                continue;
            }
            if (ec) {
                break;
            }
        }
        if (ec || !parser.is_done()) {
            // A refusal closes the connection; an unfinished request waits for its deadline.
            if (ec) {
                const ApiReply reply = ec == http::error::body_limit ? body_too_large()
                                       : ec == http::error::header_limit
                                           ? json_error(431, "request headers too large")
                                           : json_error(400, "bad request");
                check_answer(reply, response_of(reply, false, 11));
            }
            return 0;
        }
        rest.remove_prefix(used);
        HttpRequest request = parser.release();
        FUZZ_CHECK(request.body().size() <= kMaxBodyBytes, "a body past the limit was read");
        if (const auto fault = framing_fault(framing_of(request))) {
            const ApiReply reply = json_error(400, *fault);
            check_answer(reply, response_of(reply, false, 11));
            return 0;
        }
        const std::string client = client_address_of(request, "127.0.0.1", s.options);
        FUZZ_CHECK(!client.empty(), "no client address");
        (void)limit_key(client);
        const std::string_view method(request.method_string().data(),
                                      request.method_string().size());
        const ApiReply reply = s.routes.answer(
            method, std::string_view(request.target().data(), request.target().size()),
            request.body(), client, deadline_in(kStoreTime), headers_of(request));
        check_answer(reply, response_of(reply, request.keep_alive(), request.version()));
        if (method == "POST" && reply.status == 200) {
            check_stored(s, reply);
        }
        if (!request.keep_alive()) {
            return 0;
        }
    }
    return 0;
}
