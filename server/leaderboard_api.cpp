/*
 * Answers the ranking, submission and page requests as ApiReply values, with no HTTP library
 * involved. A submission passes the size check, then the limiter, then the parser, and only then
 * reaches the service. StoreError from the limiter or the service is logged and becomes a 503
 * instead of leaving these methods.
 */
#include "server/leaderboard_api.h"

#include <nlohmann/json.hpp>

#include "server/client_address.h"
#include "server/leaderboard_page.h"
#include "server/submission.h"
#include "server/throttled_log.h"

namespace quilvane {

namespace {

constexpr const char* kJsonType = "application/json";

// The replace handler turns invalid UTF-8 into the replacement character; the default handler
// would throw while the reply is built.
ApiReply json_reply(int status, const nlohmann::json& body) {
    return {status, kJsonType, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// The client sees only that storage failed; the operator finds the cause on standard error.
ApiReply storage_unavailable(const StoreError& error) {
    log_storage_failure(error.what());
    return json_error(503, "storage unavailable");
}

}  // namespace

ApiReply json_error(int status, std::string_view message) {
    return json_reply(status, {{"error", message}});
}

ApiReply LeaderboardApi::get_ranking(const std::optional<std::string>& type) {
    // A missing type and an unknown one both end as nullopt and share the 400 below.
    const std::optional<RankingType> ranking_type = type ? parse_ranking_type(*type) : std::nullopt;
    if (!ranking_type) {
        return json_error(400, "type must be single or multi");
    }
    try {
        return {200, kJsonType, service_.ranking_json_text(*ranking_type)};
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
}

ApiReply LeaderboardApi::post_submission(std::string_view body, const std::string& client_address,
                                         ISubmitLimiter::Clock::time_point now) {
    if (body.size() > kMaxBodyBytes) {
        // The limit is spelled out in this text and again in the HTTP server's error handler; both
        // must change with kMaxBodyBytes.
        return json_error(413, "body larger than 4096 bytes");
    }
    try {
        // Asked before parsing, so malformed and invalid bodies go through the limiter as well.
        if (!submit_limiter_.allow(limit_key(client_address), now)) {
            return json_error(429, "too many submissions, try again in a minute");
        }
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
    const ParsedSubmission parsed = parse_submission(body);
    switch (parsed.status) {
        case ParsedSubmission::Status::malformed:
            return json_error(400, parsed.error);
        case ParsedSubmission::Status::invalid:
            // Well-formed but unacceptable data is answered 200 with ok false, so clients must
            // read ok and not just the status.
            return json_reply(200, {{"ok", false}, {"error", parsed.error}});
        case ParsedSubmission::Status::valid:
            break;
    }
    try {
        service_.submit(parsed.submission);
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
    return json_reply(200, {{"ok", true}});
}

ApiReply LeaderboardApi::page() {
    // Both rankings are fetched before any reply exists, so a failure in either gives the 503 and
    // never half a page.
    try {
        return {200, "text/html; charset=utf-8",
                render_leaderboard_page(service_.ranking(RankingType::single),
                                        service_.ranking(RankingType::multi))};
    } catch (const StoreError& error) {
        log_storage_failure(error.what());
        return {503, "text/plain; charset=utf-8", "The leaderboard's storage is unavailable.\n"};
    }
}

}  // namespace quilvane
