#include "leaderboard/leaderboard_protocol.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "contract/result_record.h"

namespace quilvane {

using nlohmann::json;

std::string ranking_path(BenchMode type) {
    return std::string(kApiPath) + "?type=" + to_text(type);
}

std::int32_t lenient_int32(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer:
            return static_cast<std::int32_t>(value.get_ref<const json::number_integer_t&>());
        case json::value_t::number_unsigned:
            return static_cast<std::int32_t>(value.get_ref<const json::number_unsigned_t&>());
        case json::value_t::number_float: {
            // Truncate, then keep the low 32 bits as for an integer; a plain
            // cast of a double outside the range would be undefined.
            const double whole = std::trunc(value.get_ref<const json::number_float_t&>());
            if (!std::isfinite(whole)) {
                return 0;
            }
            double low = std::fmod(whole, 4294967296.0);
            if (low < 0) {
                low += 4294967296.0;
            }
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
        }
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        default:
            return value.get<std::int32_t>();  // throws the library's type error
    }
}

std::vector<LeaderboardEntry> parse_ranking(const std::string& body) {
    // Non-const on purpose: indexing a missing key yields null, which then
    // fails with the library's "type must be ..., but is null".
    json answer = json::parse(body);
    json& rows = answer["leaderboard"];
    std::vector<LeaderboardEntry> entries;
    if (rows.is_null()) {
        return entries;
    }
    for (json& row : rows) {
        LeaderboardEntry entry;
        entry.cpu = row["cpu"].get<std::string>();
        entry.avg_score = lenient_int32(row["avg_score"]);
        entry.runs = lenient_int32(row["runs"]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// The value a field takes in the body, or null when the body leaves it out.
json field_value(RecordField field, const RunSubmission& s) {
    if (!record_field(field).base && !s.details) {
        return nullptr;
    }
    // Set whenever a field that is not a base one is asked for.
    const SubmissionDetails* d = s.details ? &*s.details : nullptr;
    // Both are sent only when the load was measured.
    const bool load_measured =
        d != nullptr && d->other_load_percent && std::isfinite(*d->other_load_percent);
    switch (field) {
        case RecordField::cpu_name:
            return s.cpu_name;
        case RecordField::type:
            return to_text(s.type);
        case RecordField::score:
            return s.score;
        case RecordField::threads:
            return s.threads;
        case RecordField::score_version:
            return d->score_version;
        case RecordField::program_version:
            return d->program_version;
        case RecordField::time_seconds:
            // A non-finite time would be written as null, which no service reads as a time;
            // zero fails its score check plainly instead.
            return std::isfinite(d->time_seconds) ? d->time_seconds : 0.0;
        case RecordField::valid:
            return d->valid;
        case RecordField::machine_id:
            return d->machine_id.empty() ? json(nullptr) : json(d->machine_id);
        case RecordField::logical_processors:
            return d->logical_processors;
        case RecordField::physical_cores:
            return d->physical_cores;
        case RecordField::os_name:
            // The service reads an empty system name as a broken one: a probe that could not
            // tell says nothing.
            return d->os_name.empty() ? json(nullptr) : json(d->os_name);
        case RecordField::busy:
            return load_measured ? json(d->busy) : json(nullptr);
        case RecordField::other_load_percent:
            return load_measured ? json(*d->other_load_percent) : json(nullptr);
        case RecordField::emulated:
            return d->emulated ? json(true) : json(nullptr);
    }
    return nullptr;
}

}  // namespace

std::string submission_body(const RunSubmission& s) {
    json body = json::object();
    for (const RecordFieldInfo& info : kRecordFields) {
        json value = field_value(info.field, s);
        if (!value.is_null()) {
            body[std::string(info.key)] = std::move(value);
        }
    }
    return body.dump();
}

SubmissionReceipt check_submission_answer(const std::string& body) {
    const json answer = json::parse(body);
    if (answer.is_object()) {
        const auto ok = answer.find("ok");
        if (ok != answer.end() && ok->get<bool>()) {
            SubmissionReceipt receipt;
            const auto id = answer.find("id");
            if (id != answer.end() && id->is_number_integer()) {
                receipt.id = id->get<std::int64_t>();
            }
            const auto url = answer.find("url");
            if (url != answer.end() && url->is_string()) {
                receipt.url = url->get<std::string>();
            }
            return receipt;
        }
    }
    throw std::runtime_error("Server rejected: " + body);
}

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) {
            return false;
        }
    }
    return true;
}

// No blanks, control characters or non-ASCII bytes: a URL to hand to a browser
// as one word and to print as it is.
bool plain_url_text(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            return false;
        }
    }
    return true;
}

std::string origin_of(const LeaderboardEndpoint& server) {
    const bool ipv6 = server.host.find(':') != std::string::npos;
    std::string origin = "https://";
    origin += ipv6 ? "[" : "";
    origin += server.host;
    origin += ipv6 ? "]" : "";
    if (server.port != 443) {
        origin += ':';
        origin += std::to_string(server.port);
    }
    return origin;
}

// The receipt's URL made absolute, or empty when it may not be opened.
std::string usable_url(const std::string& url, const LeaderboardEndpoint& server) {
    if (url.empty() || !plain_url_text(url)) {
        return {};
    }
    const bool absolute = (starts_with_ignoring_case(url, "https://") && url.size() > 8) ||
                          (starts_with_ignoring_case(url, "http://") && url.size() > 7);
    if (absolute) {
        return url;
    }
    // One slash: a path on the service itself ("//host/..." would name another host).
    if (url[0] == '/' && (url.size() == 1 || url[1] != '/')) {
        return origin_of(server) + url;
    }
    return {};
}

}  // namespace

std::string result_page_url(const SubmissionReceipt& receipt, const LeaderboardEndpoint& server) {
    if (receipt.url) {
        std::string url = usable_url(*receipt.url, server);
        if (!url.empty()) {
            return url;
        }
    }
    if (receipt.id) {
        return origin_of(server) + "/result/" + std::to_string(*receipt.id);
    }
    return {};
}

std::string not_json_message(const std::string& body) {
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "the server's answer is empty";
    }
    const char* kind = "text";
    if (body[first] == '<') {
        kind = "HTML";
    } else if (body[first] == '{' || body[first] == '[') {
        kind = "JSON cut short or damaged";
    }
    return std::string("the server's answer is not JSON (") + kind + ", " +
           std::to_string(body.size()) + (body.size() == 1 ? " byte)" : " bytes)");
}

}  // namespace quilvane
