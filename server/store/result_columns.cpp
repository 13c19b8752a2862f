/*
 * Converts between a submission's fields and the cells of its row, one switch for each direction.
 * Inserting a result calls the first for every kept field and reading one calls the second, so the
 * two cases of a field must agree on its stored form. Values that may be missing are kept apart
 * from zero and false on the way back, and a field without a column throws StoreError.
 */
#include "server/store/result_columns.h"

#include "server/store/submission_store.h"

namespace quilvane {

namespace {

// Flags are stored as integers; the readers take any value other than 0 as true.
std::int64_t flag(bool set) {
    return set ? 1 : 0;
}

// An empty cell means the value was not given, which differs from a stored 0. Rows older than the
// column hold NULL here as well.
std::optional<std::int32_t> optional_integer(const SqlRow& row, std::size_t column) {
    if (!row.at(column)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(cell_integer(row, column));
}

std::optional<double> optional_real(const SqlRow& row, std::size_t column) {
    if (!row.at(column)) {
        return std::nullopt;
    }
    return cell_real(row, column);
}

}  // namespace

SqlValue record_column_value(RecordField field, const Submission& s) {
    // There is no default case, so a compiler that checks switches over enums can point out a
    // field added without one. At run time such a field reaches the throw below, which stops the
    // insert before a statement is sent.
    switch (field) {
        case RecordField::cpu_name:
            return s.cpu_name;
        case RecordField::type:
            return std::string(ranking_type_text(s.type));
        case RecordField::score:
            // Integers of every width are widened to 64 bits here, and the reader narrows them to
            // the field's own type again.
            return static_cast<std::int64_t>(s.score);
        case RecordField::threads:
            return static_cast<std::int64_t>(s.threads);
        case RecordField::score_version:
            return static_cast<std::int64_t>(s.score_version);
        case RecordField::program_version:
            // Fields the record may lack pass through optional_value, while required ones are
            // stored directly.
            return optional_value(s.program_version);
        case RecordField::time_seconds:
            return optional_value(s.time_seconds);
        case RecordField::valid:
            return optional_value(s.valid);
        case RecordField::machine_id:
            return optional_value(s.machine_id);
        case RecordField::logical_processors:
            return optional_value(s.logical_processors);
        case RecordField::physical_cores:
            return optional_value(s.physical_cores);
        case RecordField::os_name:
            return optional_value(s.os_name);
        case RecordField::busy:
            return flag(s.busy);
        case RecordField::other_load_percent:
            return optional_value(s.other_load_percent);
        case RecordField::emulated:
            break;  // refused when set, never stored
    }
    throw StoreError("the record's field " + std::string(record_key(field)) + " has no column");
}

// Changes just the one field, so a caller builds a whole submission by calling it once per kept
// field. column must be the field's position in the caller's own SELECT, as nothing here checks
// the column's name.
void read_record_column(RecordField field, const SqlRow& row, std::size_t column, Submission& s) {
    switch (field) {
        case RecordField::cpu_name:
            s.cpu_name = cell_text(row, column);
            return;
        case RecordField::type:
            // Text that names no known type is read as multi, so one odd row does not make a whole
            // list of results fail.
            s.type = parse_ranking_type(cell_text(row, column)).value_or(RankingType::multi);
            return;
        case RecordField::score:
            s.score = static_cast<std::int32_t>(cell_integer(row, column));
            return;
        case RecordField::threads:
            s.threads = static_cast<std::int32_t>(cell_integer(row, column));
            return;
        case RecordField::score_version:
            s.score_version = static_cast<int>(cell_integer(row, column));
            return;
        case RecordField::program_version:
            // A text cell is itself an optional string, so it is taken over as it is and NULL
            // becomes nullopt.
            s.program_version = row.at(column);
            return;
        case RecordField::time_seconds:
            s.time_seconds = optional_real(row, column);
            return;
        case RecordField::valid:
            // Three states: NULL gives nullopt, 0 gives false and any other number true.
            s.valid = row.at(column) ? std::optional(cell_integer(row, column) != 0) : std::nullopt;
            return;
        case RecordField::machine_id:
            s.machine_id = row.at(column);
            return;
        case RecordField::logical_processors:
            s.logical_processors = optional_integer(row, column);
            return;
        case RecordField::physical_cores:
            s.physical_cores = optional_integer(row, column);
            return;
        case RecordField::os_name:
            s.os_name = row.at(column);
            return;
        case RecordField::busy:
            // Unlike valid, busy has just two states: its column is NOT NULL with default 0, so
            // older rows read as not busy.
            s.busy = cell_integer(row, column) != 0;
            return;
        case RecordField::other_load_percent:
            s.other_load_percent = optional_real(row, column);
            return;
        case RecordField::emulated:
            break;
    }
    throw StoreError("the record's field " + std::string(record_key(field)) + " has no column");
}
}  // namespace quilvane
