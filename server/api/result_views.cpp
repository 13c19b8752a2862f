#include "server/api/result_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "contract/csv_field.h"
#include "server/api/leaderboard_page.h"
#include "server/api/public_machine_id.h"

namespace quilvane {

namespace {

using Json = nlohmann::json;

template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string version_text(int score_version) {
    return score_version == kUnversioned ? "unversioned" : std::to_string(score_version);
}

std::string rounded(double value) {
    return std::to_string(static_cast<std::int64_t>(std::floor(value)));
}

// A record's value as a CSV field: null as nothing, a text as a text field, anything else
// (a number, a flag) as its JSON, so that numbers stay numbers.
std::string csv_value(const Json& value) {
    if (value.is_null()) {
        return "";
    }
    return value.is_string() ? csv_field(value.get_ref<const std::string&>()) : dump(value);
}

constexpr const char* kRecordKeys[] = {"id",
                                       "created_at",
                                       "cpu_name",
                                       "type",
                                       "score",
                                       "threads",
                                       "score_version",
                                       "program_version",
                                       "time_seconds",
                                       "valid",
                                       "machine_id",
                                       "logical_processors",
                                       "physical_cores",
                                       "os_name",
                                       "busy",
                                       "other_load_percent",
                                       "set_aside",
                                       "new_name"};

}  // namespace

Json result_json(const StoredResult& result, std::string_view machine_id_key) {
    const Submission& s = result.submission;
    return Json{
        {"id", result.id},
        {"created_at", result.created_at},
        {"cpu_name", s.cpu_name},
        {"type", ranking_type_text(s.type)},
        {"score", s.score},
        {"threads", s.threads},
        {"score_version", s.score_version == kUnversioned ? Json(nullptr) : Json(s.score_version)},
        {"program_version", optional_json(s.program_version)},
        {"time_seconds", optional_json(s.time_seconds)},
        {"valid", optional_json(s.valid)},
        {"machine_id",
         s.machine_id ? Json(public_machine_id(machine_id_key, *s.machine_id)) : Json(nullptr)},
        {"logical_processors", optional_json(s.logical_processors)},
        {"physical_cores", optional_json(s.physical_cores)},
        {"os_name", optional_json(s.os_name)},
        {"busy", s.busy},
        {"other_load_percent", optional_json(s.other_load_percent)},
        {"set_aside", result.outlier},
        {"new_name", result.new_name}};
}

std::optional<double> other_load_share_of_machine(const Submission& submission) {
    if (!submission.other_load_percent) {
        return std::nullopt;
    }
    // A machine whose probe could not count its processors ran at least the run's threads.
    const std::int32_t processors = submission.logical_processors.value_or(0) > 0
                                        ? *submission.logical_processors
                                        : submission.threads;
    // More than the whole machine can only come of a processor count that was too low.
    return std::min(100.0, *submission.other_load_percent / std::max(processors, 1));
}

std::string render_result_page(const StoredResult& result, std::string_view machine_id_key) {
    const Json record = result_json(result, machine_id_key);
    std::string html = page_start("Quilvane result " + std::to_string(result.id));
    html += "<main>\n<section class=\"single\">\n<h2>RESULT " + std::to_string(result.id) +
            "</h2>\n<dl>\n";
    for (const char* key : kRecordKeys) {
        const Json& value = record[key];
        std::string shown = value.is_null()     ? std::string("not given")
                            : value.is_string() ? value.get<std::string>()
                                                : dump(value);
        if (std::string_view(key) == "other_load_percent" && !value.is_null()) {
            char share[96];
            std::snprintf(share, sizeof share, "%.1f %% of the machine (%.0f %% of one processor)",
                          *other_load_share_of_machine(result.submission),
                          *result.submission.other_load_percent);
            shown = share;
        }
        if (std::string_view(key) == "cpu_name") {
            shown = "<a href=\"/processor?name=" + url_encode(shown) + "\">" + escape_html(shown) +
                    "</a>";
        } else {
            shown = escape_html(shown);
        }
        html += "<dt>" + std::string(key) + "</dt><dd>" + shown + "</dd>\n";
    }
    html += "</dl>\n";
    if (result.outlier) {
        html +=
            "<p class=\"flag\">Set aside: far from this processor's established score; "
            "it counts once the operator accepts it.</p>\n";
    }
    if (result.submission.busy) {
        html += "<p class=\"flag\">Run on a busy machine: kept out of the ranking.</p>\n";
    }
    html += "<p><a href=\"/api.php?result=" + std::to_string(result.id) +
            "\">This record as JSON</a></p>\n</section>\n</main>\n";
    html += page_end();
    return html;
}

std::string render_processor_page(const std::string& cpu,
                                  const std::vector<ProcessorStats>& stats) {
    std::string html = page_start("Quilvane: " + cpu);
    html += "<main>\n<section class=\"single\">\n<h2>" + escape_html(cpu) + "</h2>\n";
    if (stats.empty()) {
        html += "<p class=\"empty\">No counted results</p>\n";
    } else {
        html +=
            "<table>\n<thead><tr><th>Version</th><th>Type</th><th>Runs</th><th>Median</th>"
            "<th>10th&ndash;90th percentile</th><th>Best</th></tr></thead>\n<tbody>\n";
        for (const ProcessorStats& s : stats) {
            html += "<tr><td>" + version_text(s.score_version) + "</td><td>" +
                    std::string(ranking_type_text(s.type)) + "</td><td>" + std::to_string(s.count) +
                    "</td><td>" + rounded(s.median) + "</td><td>" + rounded(s.p10) + " &ndash; " +
                    rounded(s.p90) + "</td><td>" + std::to_string(s.best) + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html += "</section>\n</main>\n";
    html += page_end();
    return html;
}

std::string export_csv_header() {
    std::string csv;
    for (const char* key : kRecordKeys) {
        csv += key;
        csv += key == kRecordKeys[std::size(kRecordKeys) - 1] ? "\r\n" : ",";
    }
    return csv;
}

std::string export_csv_line(const StoredResult& result, std::string_view machine_id_key) {
    const Json record = result_json(result, machine_id_key);
    std::string csv;
    bool first = true;
    for (const char* key : kRecordKeys) {
        if (!first) {
            csv += ',';
        }
        first = false;
        csv += csv_value(record[key]);
    }
    return csv + "\r\n";
}

std::string export_json_record(const StoredResult& result, std::string_view machine_id_key) {
    return dump(result_json(result, machine_id_key));
}

}  // namespace quilvane
