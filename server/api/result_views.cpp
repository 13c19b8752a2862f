/*
 * Turns a stored result into its public forms: a JSON object, and from that object the CSV line
 * and the compact JSON text of the exports. Both texts only format what result_json built, so the
 * choice of values and the hashing of the machine id happen in one place. The column list comes
 * from the same table of kept fields, and the CSV header and lines both walk it, which keeps them
 * aligned. The load share stands apart and works from a submission alone.
 */
#include "server/api/result_views.h"

#include <algorithm>

#include "contract/csv_field.h"
#include "contract/result_record.h"
#include "server/api/public_machine_id.h"

namespace quilvane {

namespace {

using Json = nlohmann::json;

// Both branches are wrapped in Json because the conditional needs one common type; an absent value
// becomes an explicit null, so its key stays in the record.
template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Compact output with non-ASCII text left as it is. Bytes that are not valid UTF-8 become the
// replacement character; the library's default handler would throw and one such name would end a
// whole export.
std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A record's value as a CSV field: null as nothing, a text as a text field, anything else
// (a number, a flag) as its JSON, so that numbers stay numbers.
std::string csv_value(const Json& value) {
    if (value.is_null()) {
        return "";
    }
    return value.is_string() ? csv_field(value.get_ref<const std::string&>()) : dump(value);
}

// A kept field of the record as published.
Json published_value(RecordField field, const Submission& s, std::string_view machine_id_key) {
    // Without a default label, a compiler can warn when a new RecordField has no case here.
    switch (field) {
        case RecordField::cpu_name:
            return s.cpu_name;
        case RecordField::type:
            return ranking_type_text(s.type);
        case RecordField::score:
            return s.score;
        case RecordField::threads:
            return s.threads;
        case RecordField::score_version:
            // The unversioned marker is internal and is published as null, not as a version.
            return s.score_version == kUnversioned ? Json(nullptr) : Json(s.score_version);
        case RecordField::program_version:
            return optional_json(s.program_version);
        case RecordField::time_seconds:
            return optional_json(s.time_seconds);
        case RecordField::valid:
            return optional_json(s.valid);
        case RecordField::machine_id:
            return s.machine_id ? Json(public_machine_id(machine_id_key, *s.machine_id))
                                : Json(nullptr);
        case RecordField::logical_processors:
            return optional_json(s.logical_processors);
        case RecordField::physical_cores:
            return optional_json(s.physical_cores);
        case RecordField::os_name:
            return optional_json(s.os_name);
        case RecordField::busy:
            return s.busy;
        case RecordField::other_load_percent:
            return optional_json(s.other_load_percent);
        case RecordField::emulated:
            break;  // never stored
    }
    return nullptr;
}

// Null where a result sent with the four base keys alone has none.
bool record_field_nullable(RecordField field) {
    // busy is a plain value in every submission, so it is never null even though it is not a base
    // key.
    return !record_field(field).base && field != RecordField::busy;
}

// The columns hold views, not copies: the texts they refer to must live as long as the list. Each
// name added here needs the same key in result_json.
std::vector<ExportColumn> make_export_columns() {
    std::vector<ExportColumn> columns = {
        {"id", "integer", false,
         "The result's number N: its page is /result/N and its record /api.php?result=N."},
        {"created_at", "text", false, "When the service stored it, as YYYY-MM-DDTHH:MM:SSZ (UTC)."},
    };
    for (const RecordField field : kKeptRecordFields) {
        const RecordFieldInfo& info = record_field(field);
        columns.push_back(
            {info.key, record_value_text(info.value), record_field_nullable(field), info.meaning});
    }
    // The raw identifier stays inside the service.
    for (ExportColumn& column : columns) {
        if (column.name == record_key(RecordField::machine_id)) {
            column.meaning =
                "A keyed hash of the installation's random identifier: the results of one "
                "installation share it, and the identifier itself is never published.";
        }
    }
    columns.push_back({"set_aside", "boolean", false,
                       "True when the result lies far from its processor's established score "
                       "and waits for the operator; it does not count until accepted."});
    columns.push_back({"new_name", "boolean", false,
                       "True when the result was the first of its processor name."});
    return columns;
}

}  // namespace

// Built at the first call and then shared; the initialisation of a local static is thread-safe.
const std::vector<ExportColumn>& export_columns() {
    static const std::vector<ExportColumn> columns = make_export_columns();
    return columns;
}

// The JSON object sorts its keys by name, so the CSV's order comes from export_columns and not
// from the order of insertion here.
Json result_json(const StoredResult& result, std::string_view machine_id_key) {
    Json record = {{"id", result.id}, {"created_at", result.created_at}};
    for (const RecordField field : kKeptRecordFields) {
        record[std::string(record_key(field))] =
            published_value(field, result.submission, machine_id_key);
    }
    record["set_aside"] = result.outlier;
    record["new_name"] = result.new_name;
    return record;
}

std::optional<double> other_load_share_of_machine(const Submission& submission) {
    // An unmeasured load stays apart from a measured 0. Otherwise 250 per cent of one processor on
    // a machine of 16 gives 15.625, and on a machine counted as 1 it is cut to 100.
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

std::string export_csv_header() {
    std::string csv;
    for (const ExportColumn& column : export_columns()) {
        // An empty string marks the first column, which works because no column name is empty.
        csv += csv.empty() ? "" : ",";
        csv += column.name;
    }
    return csv + "\r\n";
}

std::string export_csv_line(const StoredResult& result, std::string_view machine_id_key) {
    const Json record = result_json(result, machine_id_key);
    std::string csv;
    // A flag is needed here, since a null in first place would leave the text empty and lose its
    // comma.
    bool first = true;
    for (const ExportColumn& column : export_columns()) {
        if (!first) {
            csv += ',';
        }
        first = false;
        // at() throws when a column has no key in the record, so a mismatch cannot shift the
        // fields unnoticed.
        csv += csv_value(record.at(std::string(column.name)));
    }
    return csv + "\r\n";
}

std::string export_json_record(const StoredResult& result, std::string_view machine_id_key) {
    return dump(result_json(result, machine_id_key));
}

}  // namespace quilvane
