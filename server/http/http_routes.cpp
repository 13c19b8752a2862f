/*
 * Maps a request's method and target to one call on the API or the page site and hands back the
 * reply. The target is split at its first question mark. /api.php is settled first, as it alone
 * takes POST; for the rest, an unknown path gives 404 before the method is looked at, and a method
 * other than GET or HEAD gives 405. The deadline is passed on to the calls that take one.
 */
#include "server/http/http_routes.h"

#include "server/api/percent_decoded.h"

namespace quilvane {

namespace {

ApiReply method_not_allowed(std::string_view message, std::string allowed) {
    ApiReply reply = json_error(405, message);
    reply.allow = std::move(allowed);
    return reply;
}

}  // namespace

// The name is compared as it stands in the query, undecoded; only the value is decoded. A name
// without an equals sign counts as present with an empty value.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto end = query.find('&');
        // For a=1&b=2 the first pair is a=1 (end is 3), and dropping 4 characters leaves b=2.
        const std::string_view pair = query.substr(0, end);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : percent_decoded(pair.substr(equals + 1));
        }
        // Must come before the removal below: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would not end.
        if (end == std::string_view::npos) {
            break;
        }
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

ApiReply HttpRoutes::answer(std::string_view method, std::string_view target, std::string_view body,
                            const std::string& client_address, Deadline deadline,
                            const RequestHeaders& headers) {
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // HEAD is answered as GET; the server leaves out the body.
    const bool get = method == "GET" || method == "HEAD";
    if (path == "/api.php") {
        if (get) {
            // A result parameter, even an empty one, wins over type and version.
            if (const auto result = query_parameter(query, "result")) {
                return api_.get_result(*result, deadline);
            }
            return api_.get_ranking(query_parameter(query, "type"),
                                    query_parameter(query, "version"), deadline);
        }
        if (method == "POST") {
            return api_.post_submission(body, client_address, ISubmitLimiter::Clock::now(),
                                        deadline, headers);
        }
        return method_not_allowed("only GET and POST are served here", "GET, HEAD, POST");
    }
    constexpr std::string_view kResultPrefix = "/result/";
    constexpr std::string_view kExportPrefix = "/export/";
    const bool is_page = path == "/" || path == "/processor" || path == "/compare" ||
                         path == "/export.json" || path == "/export.csv" ||
                         path.starts_with(kResultPrefix) || path.starts_with(kExportPrefix);
    if (!is_page) {
        return json_error(404, "not found");
    }
    if (!get) {
        return method_not_allowed("only GET is served here", "GET, HEAD");
    }
    if (path == "/") {
        return pages_.front(query, deadline);
    }
    if (path == "/processor") {
        return pages_.processor(query, deadline);
    }
    if (path == "/compare") {
        return pages_.compare(query, deadline);
    }
    if (path == "/export.json" || path == "/export.csv") {
        return api_.export_results(path == "/export.csv", deadline, headers);
    }
    // Tested before the general prefix, which would otherwise take schema for the name of a dated
    // export.
    if (path == "/export/schema" || path == "/export/schema.json") {
        return api_.export_schema(path == "/export/schema.json");
    }
    if (path.starts_with(kExportPrefix)) {
        return api_.dated_export(path.substr(kExportPrefix.size()), deadline, headers);
    }
    // Only paths under /result/ get this far, so the prefix can be cut unchecked; what follows it
    // may be empty.
    return pages_.result(path.substr(kResultPrefix.size()), deadline);
}

}  // namespace quilvane
