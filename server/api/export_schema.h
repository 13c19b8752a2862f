#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quilvane {

// The exports described: each column's name, type, whether it may be empty and what it means,
// the newest score version, and where the exports and their daily copies are. Made from the
// same column list as the exports (export_columns()), so the two cannot disagree.
std::string export_schema_page();

// The same as Markdown, for docs/export-columns.md (a test keeps that file equal to it).
std::string export_schema_markdown();

// The same for programs: {"score_version": newest, "columns": [{"name", "type", "nullable",
// "meaning"}, …], "exports": […], "daily": "/export/YYYY-MM-DD.csv", "kept_days": N}.
nlohmann::json export_schema_json();

}  // namespace quilvane
