#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/store/result_tables.h"

namespace quilvane {

// One column of a published result: its name (the JSON key and the CSV header), the JSON type
// of its values, whether it may be null, and what it means.
struct ExportColumn {
    std::string_view name;
    std::string_view type;
    bool nullable;
    std::string_view meaning;
};

// The columns of a published result in the CSV's order: the result's number and time, the
// record's kept fields (contract/result_record.h), then what the service noted.
const std::vector<ExportColumn>& export_columns();

// A result's public record: everything submitted and what the service noted, never the
// client's address or network, and the machine id only as its keyed hash under
// machine_id_key (public_machine_id.h). One key per export column.
nlohmann::json result_json(const StoredResult& result, std::string_view machine_id_key);

// Other programs' load during a run as a share of the whole machine, in per cent: the record
// gives it in per cent of one logical processor, so a load of one busy processor on a machine
// of 16 is 6.25. nullopt when the load was not measured.
std::optional<double> other_load_share_of_machine(const Submission& submission);

// The parts of the exports (result_export.h): the CSV header line, one result as a CSV line,
// one result as a compact JSON record.
std::string export_csv_header();
std::string export_csv_line(const StoredResult& result, std::string_view machine_id_key);
std::string export_json_record(const StoredResult& result, std::string_view machine_id_key);

}  // namespace quilvane
