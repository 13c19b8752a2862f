#pragma once

// Blocking HTTPS requests to the leaderboard server, for worker threads only.
// Each call opens and closes its own connection: no caching, no retries, no
// state shared between calls. Only a 200 answer succeeds; every failure throws
// std::runtime_error with a short message: "InternetOpen failed",
// "InternetConnect failed", "HttpOpenRequest failed", "HttpSendRequest failed"
// followed by ": " and the cause (nothing listening, an untrusted certificate, ...)
// or "HTTP " and the status.

#include <stop_token>
#include <string>

#include "leaderboard/leaderboard_endpoint.h"

namespace quilvane {

// GET of `path` (object name and query, sent unchanged); returns the body.
std::string http_get(const std::string& path);
// POST of the JSON text `body` to `path`; returns the answer's body.
std::string http_post(const std::string& path, const std::string& body);

// The same against another server than the compiled-in one; a stop request on
// `stop` abandons the request (it then throws like an unreachable server).
std::string http_get(const LeaderboardEndpoint& endpoint, const std::string& path,
                     std::stop_token stop = {});
std::string http_post(const LeaderboardEndpoint& endpoint, const std::string& path,
                      const std::string& body, std::stop_token stop = {});

}  // namespace quilvane
