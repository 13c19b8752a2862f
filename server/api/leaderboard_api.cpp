#include "server/api/leaderboard_api.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "server/api/header_text.h"
#include "server/api/leaderboard_page.h"
#include "server/api/network_key.h"
#include "server/api/result_views.h"
#include "server/api/throttled_log.h"
#include "server/results/submission.h"

namespace quilvane {

namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kHtmlType = "text/html; charset=utf-8";

ApiReply json_reply(int status, const nlohmann::json& body) {
    return {status, kJsonType, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// The client sees only that storage failed; the operator finds the cause on standard error.
ApiReply storage_unavailable(const StoreError& error) {
    log_storage_failure(error.what());
    return json_error(503, "storage unavailable");
}

ApiReply page_unavailable(const StoreError& error) {
    log_storage_failure(error.what());
    return {503, "text/plain; charset=utf-8", "The leaderboard's storage is unavailable.\n"};
}

ApiReply page_not_found(std::string_view what) {
    return {404, "text/plain; charset=utf-8", std::string(what) + "\n"};
}

// application/json, in any case, with or without parameters such as charset.
bool is_json_media_type(std::string_view content_type) {
    return ascii_lowercase(trimmed(content_type.substr(0, content_type.find(';')))) ==
           "application/json";
}

// A browser marks every request a page makes: Sec-Fetch-Site tells whose page, Origin where
// it came from. A program sends neither; a page of this site would send its own origin.
bool is_cross_site(const RequestHeaders& headers) {
    const std::string site = ascii_lowercase(trimmed(headers.sec_fetch_site));
    if (!site.empty() && site != "same-origin" && site != "none") {
        return true;
    }
    const std::string_view origin = trimmed(headers.origin);
    if (origin.empty()) {
        return false;
    }
    const auto scheme_end = origin.find("://");
    return scheme_end == std::string_view::npos || headers.host.empty() ||
           ascii_lowercase(origin.substr(scheme_end + 3)) != ascii_lowercase(trimmed(headers.host));
}

std::optional<std::int64_t> parse_id(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id < 1) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

std::optional<int> parse_version_parameter(const std::optional<std::string>& text) {
    if (!text) {
        return kNewestScoreVersion;
    }
    if (*text == "unversioned" || *text == "0") {
        return kUnversioned;
    }
    for (int version = 1; version <= kNewestScoreVersion; ++version) {
        if (*text == std::to_string(version)) {
            return version;
        }
    }
    return std::nullopt;
}

ApiReply json_error(int status, std::string_view message) {
    return json_reply(status, {{"error", message}});
}

ApiReply body_too_large() {
    return json_error(413, "body larger than " + std::to_string(kMaxBodyBytes) + " bytes");
}

ApiReply LeaderboardApi::get_ranking(const std::optional<std::string>& type,
                                     const std::optional<std::string>& version, Deadline deadline) {
    const std::optional<RankingType> ranking_type = type ? parse_ranking_type(*type) : std::nullopt;
    if (!ranking_type) {
        return json_error(400, "type must be single or multi");
    }
    const std::optional<int> score_version = parse_version_parameter(version);
    if (!score_version) {
        return json_error(
            400, "version must be 1 to " + std::to_string(kNewestScoreVersion) + " or unversioned");
    }
    try {
        auto view = service_.view(*ranking_type, *score_version, deadline);
        ApiReply reply{200, kJsonType, std::move(view.json)};
        if (view.stale_for) {
            reply.age = view.stale_for->count();
        }
        return reply;
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
}

ApiReply LeaderboardApi::post_submission(std::string_view body, const std::string& client_address,
                                         ISubmitLimiter::Clock::time_point now, Deadline deadline,
                                         const RequestHeaders& headers) {
    if (body.size() > kMaxBodyBytes) {
        return body_too_large();
    }
    // A form or a script's simple request cannot send this type without the browser asking
    // first, and nothing here answers that question.
    if (!is_json_media_type(headers.content_type)) {
        return json_error(415, "Content-Type must be application/json");
    }
    if (is_cross_site(headers)) {
        return json_error(403, "submissions from another site's page are refused");
    }
    try {
        if (!submit_limiter_.allow(limit_key(client_address), now, deadline)) {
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
            return json_reply(200, {{"ok", false}, {"error", parsed.error}});
        case ParsedSubmission::Status::valid:
            break;
    }
    AddOutcome outcome;
    try {
        outcome = service_.submit(parsed.submission, network_of(client_address), deadline);
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
    if (!outcome.refusal.empty()) {
        return json_reply(200, {{"ok", false}, {"error", outcome.refusal}});
    }
    return json_reply(
        200, {{"ok", true}, {"id", outcome.id}, {"url", "/result/" + std::to_string(outcome.id)}});
}

ApiReply LeaderboardApi::get_result(std::string_view id, Deadline deadline) {
    const auto number = parse_id(id);
    if (!number) {
        return json_error(400, "result must be a positive integer");
    }
    try {
        const auto result = service_.store().result(*number, deadline);
        if (!result || result->hidden) {
            return json_error(404, "no such result");
        }
        return json_reply(200, result_json(*result, service_.store().machine_id_key()));
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
}

ApiReply LeaderboardApi::result_page(std::string_view id, Deadline deadline) {
    const auto number = parse_id(id);
    if (!number) {
        return page_not_found("No such result.");
    }
    try {
        const auto result = service_.store().result(*number, deadline);
        if (!result || result->hidden) {
            return page_not_found("No such result.");
        }
        return {200, kHtmlType, render_result_page(*result, service_.store().machine_id_key())};
    } catch (const StoreError& error) {
        return page_unavailable(error);
    }
}

ApiReply LeaderboardApi::processor_page(const std::optional<std::string>& name, Deadline deadline) {
    if (!name || name->empty() || name->size() > kMaxCpuNameBytes) {
        return page_not_found("No such processor.");
    }
    try {
        return {200, kHtmlType,
                render_processor_page(*name, service_.store().processor_stats(*name, deadline))};
    } catch (const StoreError& error) {
        return page_unavailable(error);
    }
}

ApiReply LeaderboardApi::export_results(bool csv, Deadline deadline) {
    try {
        ExportFiles* exports = nullptr;
        {
            const std::lock_guard lock(exports_mutex_);
            if (!exports_) {
                exports_ = std::make_unique<ExportFiles>(service_.store());
            }
            exports = exports_.get();
        }
        ApiReply reply{200, csv ? "text/csv; charset=utf-8" : kJsonType, {}};
        reply.body_file = exports->current(csv ? ExportFormat::csv : ExportFormat::json, deadline);
        return reply;
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
}

ApiReply LeaderboardApi::page(Deadline deadline, const std::optional<std::string>& version) {
    const int score_version = parse_version_parameter(version).value_or(kNewestScoreVersion);
    try {
        auto single = service_.view(RankingType::single, score_version, deadline);
        auto multi = service_.view(RankingType::multi, score_version, deadline);
        const auto stale_for = std::max(single.stale_for, multi.stale_for);
        // Names held for review are as unknown to the public as unconfirmed ones.
        for (auto* split : {&single.split, &multi.split}) {
            split->newcomers.insert(split->newcomers.end(), split->held.begin(), split->held.end());
        }
        ApiReply reply{
            200, kHtmlType,
            render_leaderboard_page(LeaderboardPageData{
                score_version, std::move(single.split.ranked), std::move(multi.split.ranked),
                std::move(single.split.newcomers), std::move(multi.split.newcomers), stale_for})};
        if (stale_for) {
            reply.age = stale_for->count();
        }
        return reply;
    } catch (const StoreError& error) {
        return page_unavailable(error);
    }
}

}  // namespace quilvane
