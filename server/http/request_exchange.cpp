/*
 * Translates between Beast's messages and the library-free types of the routes. A session first
 * asks whether the request's framing must be refused, then has it routed with the client's address
 * and a few of its headers, and last builds the response from the reply. The answer headers are
 * set by a function of their own, because file answers, which have another body type, need the
 * same ones.
 */
#include "server/http/request_exchange.h"

#include <string_view>
#include <vector>

#include "server/http/forwarded_client.h"
#include "server/http/http_routes.h"

namespace quilvane {

namespace http = boost::beast::http;

namespace {

// A view of the same characters, not a copy: it is valid only while the message it came from is.
std::string_view as_std(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

}  // namespace

// The last form is an IPv4 loopback address mapped into IPv6.
bool is_loopback(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// Repeated Transfer-Encoding and Host fields are each kept, so that the check can see duplicates.
// The values are views into the request, which must outlive the result.
RequestFraming framing_of(const HttpRequest& request) {
    RequestFraming framing;
    framing.version = request.version();
    for (const auto& field : request) {
        const std::string_view value = as_std(field.value());
        if (field.name() == http::field::transfer_encoding) {
            framing.transfer_encodings.push_back(value);
        } else if (field.name() == http::field::content_length) {
            framing.has_content_length = true;
        } else if (field.name() == http::field::host) {
            framing.hosts.push_back(value);
        } else if (field.name() == http::field::content_encoding) {
            framing.has_content_encoding = true;
        }
    }
    return framing;
}

std::optional<ApiReply> framing_refusal(const HttpRequest& request) {
    if (const auto fault = framing_fault(framing_of(request))) {
        return json_error(400, *fault);
    }
    return std::nullopt;
}

ApiReply routed_answer(HttpRoutes& routes, const HttpRequest& request, const std::string& peer,
                       const ServerOptions& options, Deadline deadline) {
    return routes.answer(as_std(request.method_string()), as_std(request.target()), request.body(),
                         client_address_of(request, peer, options), deadline, headers_of(request));
}

RequestHeaders headers_of(const HttpRequest& request) {
    // An absent field gives an empty string, the same as a field sent empty; of repeated fields
    // the first is taken.
    const auto field = [&request](auto name) {
        const auto it = request.find(name);
        return it == request.end() ? std::string() : std::string(it->value());
    };
    return {field(http::field::content_type),  field(http::field::origin),
            field("Sec-Fetch-Site"),           field(http::field::host),
            field(http::field::if_none_match), field(http::field::if_modified_since)};
}

std::string client_address_of(const HttpRequest& request, const std::string& peer,
                              const ServerOptions& options) {
    // X-Forwarded-For counts only over plain HTTP from loopback, where a local proxy may have set
    // it; from other peers it is just text the client chose.
    if (!options.plain_http || !is_loopback(peer)) {
        return peer;
    }
    std::vector<std::string_view> lines;
    // A proxy may add a line of its own instead of extending the last one, so all lines are
    // gathered, in order.
    for (auto [field, end] = request.equal_range("X-Forwarded-For"); field != end; ++field) {
        lines.push_back(as_std(field->value()));
    }
    return forwarded_client(lines, options.trusted_proxies).value_or(peer);
}

void set_answer_headers(http::response_header<>& header, const ApiReply& reply) {
    header.set(http::field::content_type, reply.content_type);
    // A file with validators may be kept and asked for again with them; nothing else is kept.
    header.set(http::field::cache_control, reply.etag.empty() ? "no-store" : "no-cache");
    // Last-Modified goes out only along with an ETag: a reply without one is marked no-store
    // above.
    if (!reply.etag.empty()) {
        header.set(http::field::etag, reply.etag);
        header.set(http::field::last_modified, reply.last_modified);
    }
    header.set("X-Content-Type-Options", "nosniff");
    header.set("Content-Security-Policy",
               "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    // Seconds to wait before trying again: 60 after a 429, 5 after a 503.
    if (reply.status == 429 || reply.status == 503) {
        header.set(http::field::retry_after, reply.status == 429 ? "60" : "5");
    }
    if (!reply.allow.empty()) {
        header.set(http::field::allow, reply.allow);
    }
    // Tests that an age is present, not its value, so an age of 0 is sent too.
    if (reply.age) {
        header.set(http::field::age, std::to_string(*reply.age));
    }
}

HttpResponse response_of(ApiReply reply, bool keep_alive, unsigned version) {
    HttpResponse response(static_cast<http::status>(reply.status), version == 10 ? 10 : 11);
    // Set while the reply is whole; the next line moves only its body out, so the status can still
    // be read below.
    set_answer_headers(response, reply);
    response.body() = std::move(reply.body);
    response.keep_alive(keep_alive);
    // Derives Content-Length from the body, so it has to follow the body's assignment and precede
    // the erase below.
    response.prepare_payload();
    // A 304 has no body, and says nothing of the length of the one it stands for.
    if (reply.status == 304) {
        response.erase(http::field::content_length);
    }
    return response;
}

}  // namespace quilvane
