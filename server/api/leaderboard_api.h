#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/api/leaderboard_service.h"
#include "server/api/result_export.h"
#include "server/limits/rate_limiter.h"
#include "server/limits/submit_limiter.h"

namespace quilvane {

// Largest POST body read; anything longer is refused before it is parsed.
inline constexpr std::size_t kMaxBodyBytes = 4096;

// An answer before it is put on the wire.
struct ApiReply {
    int status = 200;
    std::string content_type;
    std::string body;
    std::string allow{};  // the methods the path serves, for a 405
    // Seconds since the data were current, for an answer served from memory while the
    // database cannot be reached (the Age header).
    std::optional<std::int64_t> age{};
    // When set, the body is this file's content instead, sent as it is read (the exports).
    std::filesystem::path body_file{};
    // When set, the answer may be kept and revalidated: its ETag and Last-Modified headers.
    std::string etag{};
    std::string last_modified{};
};

// The request headers the API looks at; absent ones are empty.
struct RequestHeaders {
    std::string content_type;
    std::string origin;
    std::string sec_fetch_site;
    std::string host;
    // A client's copy of a file it asks for again (the exports).
    std::string if_none_match{};
    std::string if_modified_since{};
};

// The service's requests, free of any HTTP library: the server glue passes in what it read
// and writes out what comes back. Each request is answered from the store by its deadline, or
// answered "unavailable" then.
class LeaderboardApi {
  public:
    LeaderboardApi(LeaderboardService& service, ISubmitLimiter& submit_limiter)
        : service_(service), submit_limiter_(submit_limiter) {}

    // GET /api.php?type=…[&version=…]; type is empty when the query has no type, version
    // when it names none (the newest).
    ApiReply get_ranking(const std::optional<std::string>& type,
                         const std::optional<std::string>& version, Deadline deadline);

    // POST /api.php from client_address. The headers default to a JSON body sent by a program,
    // not a browser.
    ApiReply post_submission(std::string_view body, const std::string& client_address,
                             ISubmitLimiter::Clock::time_point now, Deadline deadline,
                             const RequestHeaders& headers = {"application/json", {}, {}, {}});

    // GET /api.php?result=<id>: the record as JSON.
    ApiReply get_result(std::string_view id, Deadline deadline);

    // GET /export.json and /export.csv: every public result, as a file built once per change
    // (body_file), or 304 when the client's copy is current. The request's deadline bounds
    // asking the store whether the file is current; building a new one has a deadline of its
    // own (kExportDeadline).
    ApiReply export_results(bool csv, Deadline deadline, const RequestHeaders& headers = {});

    // GET /export/<YYYY-MM-DD>.json or .csv (name is what follows /export/): the export as it
    // stood on that day (UTC), for the last ExportFiles::kKeptDays days.
    ApiReply dated_export(std::string_view name, Deadline deadline,
                          const RequestHeaders& headers = {});

    // GET /export/schema (HTML) and /export/schema.json: the exports' columns and the newest
    // score version.
    ApiReply export_schema(bool json);

    LeaderboardService& service() { return service_; }

  private:
    ExportFiles& exports();  // made at the first export asked for; throws StoreError

    LeaderboardService& service_;
    ISubmitLimiter& submit_limiter_;
    std::mutex exports_mutex_;
    std::unique_ptr<ExportFiles> exports_;  // made at the first export asked for
};

// {"error":"<message>"} with the given status.
ApiReply json_error(int status, std::string_view message);

// The refusal of a body past kMaxBodyBytes, whether the server or the API finds it.
ApiReply body_too_large();

// The score version a query names: absent is the newest, "unversioned" (or 0) the four-key
// ranking; nullopt for anything else.
std::optional<int> parse_version_parameter(const std::optional<std::string>& text);

}  // namespace quilvane
