#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <string_view>

#include "server/store/processor_stats.h"
#include "server/store/result_tables.h"

namespace quilvane {

// A result's public record: everything submitted and what the service noted, never the
// client's address or network, and the machine id only as its keyed hash under
// machine_id_key (public_machine_id.h).
nlohmann::json result_json(const StoredResult& result, std::string_view machine_id_key);

// Other programs' load during a run as a share of the whole machine, in per cent: the record
// gives it in per cent of one logical processor, so a load of one busy processor on a machine
// of 16 is 6.25. nullopt when the load was not measured.
std::optional<double> other_load_share_of_machine(const Submission& submission);

// The page of one result.
std::string render_result_page(const StoredResult& result, std::string_view machine_id_key);

std::string render_processor_page(const std::string& cpu, const std::vector<ProcessorStats>& stats);

// The parts of the exports (result_export.h): the CSV header line, one result as a CSV line,
// one result as a compact JSON record.
std::string export_csv_header();
std::string export_csv_line(const StoredResult& result, std::string_view machine_id_key);
std::string export_json_record(const StoredResult& result, std::string_view machine_id_key);

}  // namespace quilvane
