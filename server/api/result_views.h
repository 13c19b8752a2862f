#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/store/result_tables.h"

namespace quilvane {

// A result's public record: everything submitted and what the service noted, never the
// client's address or network.
nlohmann::json result_json(const StoredResult& result);

// The page of one result.
std::string render_result_page(const StoredResult& result);

// One processor's counted results of one score version and type.
struct ProcessorStats {
    int score_version = 0;
    RankingType type = RankingType::single;
    std::size_t count = 0;
    double median = 0;
    double p10 = 0;
    double p90 = 0;
    std::int32_t best = 0;
};

// Per score version (newest first) and type (single first).
std::vector<ProcessorStats> processor_stats(const std::vector<StoredResult>& results);

std::string render_processor_page(const std::string& cpu, const std::vector<ProcessorStats>& stats);

// Every public result as a JSON array of records, or as CSV with a header line.
std::string export_json(const std::vector<StoredResult>& results);
std::string export_csv(const std::vector<StoredResult>& results);

}  // namespace quilvane
