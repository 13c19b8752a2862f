/*
 * Turns each request into an ApiReply: it checks the parameters, asks the service, its store or
 * the export files, and maps the outcome to a status and a body. Bad input is answered before the
 * store is asked, and a StoreError caught in a handler becomes a logged 503, so callers get a
 * reply instead of that exception. Rankings arrive as ready JSON text, exports as the path of a
 * file to send, and the other JSON answers go through json_reply. The export files are the one
 * thing created here on demand, behind a mutex.
 */
#include "server/api/leaderboard_api.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "server/api/conditional_get.h"
#include "server/api/export_schema.h"
#include "server/api/header_text.h"
#include "server/api/network_key.h"
#include "server/api/result_views.h"
#include "server/api/throttled_log.h"
#include "server/results/submission.h"

namespace quilvane {

namespace {

constexpr const char* kJsonType = "application/json";

// Bytes that are not valid UTF-8 are replaced in the output. With the default handler dump would
// throw on them, and a stray byte in a stored name or an error text would cost the whole answer.
ApiReply json_reply(int status, const nlohmann::json& body) {
    return {status, kJsonType, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// An export file, or 304 Not Modified when the client's copy is the same.
ApiReply export_reply(const ExportFile& file, bool csv, const RequestHeaders& headers) {
    ApiReply reply{200, csv ? "text/csv; charset=utf-8" : kJsonType, {}};
    // Both validators are set before the comparison because a 304 carries them as well. Only a 200
    // names a body file, so a 304 goes out with neither body nor file.
    reply.etag = file.validators.etag;
    reply.last_modified = http_date(file.validators.last_modified);
    if (not_modified(file.validators, headers.if_none_match, headers.if_modified_since)) {
        reply.status = 304;
    } else {
        reply.body_file = file.path;
    }
    return reply;
}

// "2026-12-18" as a day; nullopt for anything else, an impossible date included.
std::optional<std::chrono::sys_days> parse_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    // Reads exactly length digits. from_chars stops at the first character that does not fit, so
    // "1a" ends early and is caught by comparing end, and it accepts a minus, so "-1" needs the
    // sign check.
    const auto part = [text](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        const char* begin = text.data() + at;
        const auto [end, error] = std::from_chars(begin, begin + length, value);
        if (error != std::errc() || end != begin + length || *begin == '-' || *begin == '+') {
            return std::nullopt;
        }
        return value;
    };
    const auto year = part(0, 4);
    const auto month = part(5, 2);
    const auto day = part(8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Digits alone do not make a date: "2026-02-30" gets through the parsing above and is refused
    // here, before sys_days would turn it into a day in March.
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(date);
}

// The client sees only that storage failed; the operator finds the cause on standard error.
ApiReply storage_unavailable(const StoreError& error) {
    log_storage_failure(error.what());
    return json_error(503, "storage unavailable");
}

// application/json, in any case, with or without parameters such as charset.
bool is_json_media_type(std::string_view content_type) {
    // Without a semicolon find returns npos and substr keeps the whole value. "Application/JSON ;
    // charset=utf-8" is cut to "Application/JSON ", then trimmed and lowercased to a match.
    return ascii_lowercase(trimmed(content_type.substr(0, content_type.find(';')))) ==
           "application/json";
}

// A browser marks every request a page makes: Sec-Fetch-Site tells whose page, Origin where
// it came from. A program sends neither; a page of this site would send its own origin.
bool is_cross_site(const RequestHeaders& headers) {
    const std::string site = ascii_lowercase(trimmed(headers.sec_fetch_site));
    // "same-site" is refused too, since it means a page on another host or scheme of the same
    // site. "none" is a request the user started directly, such as from the address bar.
    if (!site.empty() && site != "same-origin" && site != "none") {
        return true;
    }
    const std::string_view origin = trimmed(headers.origin);
    if (origin.empty()) {
        return false;
    }
    const auto scheme_end = origin.find("://");
    // The scheme is dropped and the rest, port included, must equal Host. An opaque origin is sent
    // as "null", has no "://" and so counts as cross-site, as does an Origin that comes without a
    // Host to compare with.
    return scheme_end == std::string_view::npos || headers.host.empty() ||
           ascii_lowercase(origin.substr(scheme_end + 3)) != ascii_lowercase(trimmed(headers.host));
}

std::optional<std::int64_t> parse_id(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be the number: "12x" stops before its end, "+5" does not parse, a value
    // past 64 bits sets ec, and 0 or a negative fails the last test.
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
    // Comparing with the written form of each version accepts just that spelling, so "01", "+1"
    // and " 1" are refused.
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
        // stale_for is set only when the store failed and the ranking came from memory. A fresh
        // answer leaves age empty, which differs from an age of 0 seconds.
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
    // The order matters: the checks that need only the request come first, so a body refused for
    // its size, type or origin never reaches the limiter. Parsing comes after it, so malformed
    // submissions are put to the limiter like valid ones.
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
            // Well-formed JSON with unacceptable content is answered 200 with ok false, as is a
            // refusal by the service below. Only a body that cannot be read as a submission gets a
            // 400.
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
        // A hidden result gets the same answer as a missing one, so the reply does not reveal that
        // it exists.
        if (!result || result->hidden) {
            return json_error(404, "no such result");
        }
        return json_reply(200, result_json(*result, service_.store().machine_id_key()));
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
}

ExportFiles& LeaderboardApi::exports() {
    // The lock makes simultaneous first requests share one ExportFiles. If its constructor throws,
    // exports_ stays empty and the next request tries again. The returned reference is used after
    // the lock is released, so the object must not be replaced while requests run.
    const std::lock_guard lock(exports_mutex_);
    if (!exports_) {
        exports_ = std::make_unique<ExportFiles>(service_.store());
    }
    return *exports_;
}

ApiReply LeaderboardApi::export_results(bool csv, Deadline deadline,
                                        const RequestHeaders& headers) {
    // exports() is called inside the try because creating the export files can itself throw
    // StoreError.
    try {
        return export_reply(
            exports().current(csv ? ExportFormat::csv : ExportFormat::json, deadline), csv,
            headers);
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
}

ApiReply LeaderboardApi::dated_export(std::string_view name, Deadline deadline,
                                      const RequestHeaders& headers) {
    // A name without a dot leaves the extension empty and is answered 404, so the substr that cuts
    // out the day always has a real dot. "2026-12-18.csv" has it at 10, leaving the ten characters
    // parse_day wants.
    const auto dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (extension != "csv" && extension != "json") {
        return json_error(404, "not found");
    }
    const auto day = parse_day(name.substr(0, dot));
    if (!day) {
        return json_error(400, "a day's export is named YYYY-MM-DD.csv or YYYY-MM-DD.json");
    }
    const bool csv = extension == "csv";
    try {
        const auto file =
            exports().dated(csv ? ExportFormat::csv : ExportFormat::json, *day, deadline);
        if (!file) {
            return json_error(404, "no export is kept for that day (one a day is kept for " +
                                       std::to_string(ExportFiles::kKeptDays) + " days)");
        }
        return export_reply(*file, csv, headers);
    } catch (const StoreError& error) {
        return storage_unavailable(error);
    }
}

ApiReply LeaderboardApi::export_schema(bool json) {
    if (json) {
        return json_reply(200, export_schema_json());
    }
    return {200, "text/html; charset=utf-8", export_schema_page()};
}

}  // namespace quilvane
