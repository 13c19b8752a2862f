#include "server/api/result_views.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "leaderboard/csv_field.h"
#include "server/api/leaderboard_page.h"
#include "server/results/robust_ranking.h"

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

// A record's value as a CSV field: null as nothing, a text as itself, anything
// else as its JSON.
std::string csv_value(const Json& value) {
    if (value.is_null()) {
        return "";
    }
    return csv_field(value.is_string() ? value.get<std::string>() : dump(value));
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

Json result_json(const StoredResult& result) {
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
        {"machine_id", optional_json(s.machine_id)},
        {"logical_processors", optional_json(s.logical_processors)},
        {"physical_cores", optional_json(s.physical_cores)},
        {"os_name", optional_json(s.os_name)},
        {"busy", s.busy},
        {"other_load_percent", optional_json(s.other_load_percent)},
        {"set_aside", result.outlier},
        {"new_name", result.new_name}};
}

std::string render_result_page(const StoredResult& result) {
    const Json record = result_json(result);
    std::string html = page_start("Quilvane result " + std::to_string(result.id));
    html += "<main>\n<section class=\"single\">\n<h2>RESULT " + std::to_string(result.id) +
            "</h2>\n<dl>\n";
    for (const char* key : kRecordKeys) {
        const Json& value = record[key];
        std::string shown = value.is_null()     ? std::string("not given")
                            : value.is_string() ? value.get<std::string>()
                                                : dump(value);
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

std::vector<ProcessorStats> processor_stats(const std::vector<StoredResult>& results) {
    // Newest version first, single before multi.
    std::map<std::pair<int, int>, std::vector<double>> groups;
    for (const StoredResult& result : results) {
        const int type = result.submission.type == RankingType::single ? 0 : 1;
        groups[{-result.submission.score_version, type}].push_back(result.submission.score);
    }
    std::vector<ProcessorStats> stats;
    for (auto& [key, scores] : groups) {
        std::sort(scores.begin(), scores.end());
        stats.push_back({-key.first, key.second == 0 ? RankingType::single : RankingType::multi,
                         scores.size(), percentile(scores, 0.5), percentile(scores, 0.1),
                         percentile(scores, 0.9), static_cast<std::int32_t>(scores.back())});
    }
    return stats;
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

std::string export_json(const std::vector<StoredResult>& results) {
    Json list = Json::array();
    for (const StoredResult& result : results) {
        list.push_back(result_json(result));
    }
    return dump(list);
}

std::string export_csv(const std::vector<StoredResult>& results) {
    std::string csv;
    for (const char* key : kRecordKeys) {
        csv += key;
        csv += key == kRecordKeys[std::size(kRecordKeys) - 1] ? "\r\n" : ",";
    }
    for (const StoredResult& result : results) {
        const Json record = result_json(result);
        bool first = true;
        for (const char* key : kRecordKeys) {
            if (!first) {
                csv += ',';
            }
            first = false;
            csv += csv_value(record[key]);
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace quilvane
