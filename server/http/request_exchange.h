#pragma once

// What a session does with one request once it has been read and with its answer before it
// is written, free of sockets, so that a whole exchange can be driven from bytes.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "server/api/leaderboard_api.h"
#include "server/http/command_line.h"
#include "server/http/request_framing.h"

namespace quilvane {

class HttpRoutes;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The most a request's start line and header fields may take.
inline constexpr std::uint32_t kMaxHeaderBytes = 8192;

// The fields that decide where the request ends and which host it names.
RequestFraming framing_of(const HttpRequest& request);

// The request headers the API looks at.
RequestHeaders headers_of(const HttpRequest& request);

// An address of this machine's loopback interface: a reverse proxy in front of a plain-HTTP
// service.
bool is_loopback(const std::string& address);

// The address the request's limits are counted under: the peer, or behind reverse proxies
// on loopback (plain HTTP) the client the trusted proxies name in X-Forwarded-For.
std::string client_address_of(const HttpRequest& request, const std::string& peer,
                              const ServerOptions& options);

// The 400 that refuses a request read whole whose framing is not sound (the rest of its
// connection cannot be trusted to start where it ended: close it), or nullopt.
std::optional<ApiReply> framing_refusal(const HttpRequest& request);

// The routes' answer to a request read whole from `peer`, whose framing is sound, with the
// store's work bounded by deadline.
ApiReply routed_answer(HttpRoutes& routes, const HttpRequest& request, const std::string& peer,
                       const ServerOptions& options, Deadline deadline);

// The headers every answer carries, whatever its body (a text, or a file sent as it is read).
void set_answer_headers(boost::beast::http::response_header<>& header, const ApiReply& reply);

// The answer as it goes on the wire: the reply with the headers every answer carries.
HttpResponse response_of(ApiReply reply, bool keep_alive, unsigned version);

}  // namespace quilvane
