#pragma once

// The fields of a result record as the client sends it and the service reads, stores, exports
// and shows it. Every side walks this one table, so a field cannot be added on one side only
// without a test or a compiler warning noticing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quilvane {

// In the order the service's exports list them; the body's keys are sorted by the JSON library.
enum class RecordField : std::uint8_t {
    cpu_name,
    type,
    score,
    threads,
    score_version,
    program_version,
    time_seconds,
    valid,
    machine_id,
    logical_processors,
    physical_cores,
    os_name,
    busy,
    other_load_percent,
    emulated,
};

// The JSON type of a field's value.
enum class RecordValue : std::uint8_t { text, integer, number, boolean };

struct RecordFieldInfo {
    RecordField field;
    std::string_view key;  // the JSON key, and the service's column of the same name
    RecordValue value;
    // One of the four keys every client sends; the others come with a versioned record.
    bool base;
    // Stored and published by the service; a field it refuses when set (emulated) is not.
    bool kept;
    std::string_view label;    // what a person reads for it
    std::string_view meaning;  // one sentence for the published column list
};

inline constexpr std::array kRecordFields = {
    RecordFieldInfo{RecordField::cpu_name, "cpu_name", RecordValue::text, true, true, "Processor",
                    "The processor's name as the machine reports it, blanks collapsed."},
    RecordFieldInfo{RecordField::type, "type", RecordValue::text, true, true, "Test",
                    "\"single\" for the single-core test, \"multi\" for the multi-core test."},
    RecordFieldInfo{RecordField::score, "score", RecordValue::integer, true, true, "Score",
                    "300000 divided by the render time in seconds, truncated."},
    RecordFieldInfo{RecordField::threads, "threads", RecordValue::integer, true, true, "Threads",
                    "Threads the run rendered with: 1 for the single-core test."},
    RecordFieldInfo{RecordField::score_version, "score_version", RecordValue::integer, false, true,
                    "Score version",
                    "The version of the benchmark's scene and scoring; scores compare only "
                    "within one version. Null (an empty CSV field) for a result sent with the four "
                    "base keys alone."},
    RecordFieldInfo{RecordField::program_version, "program_version", RecordValue::text, false, true,
                    "Program version", "The version of the program that ran the test."},
    RecordFieldInfo{RecordField::time_seconds, "time_seconds", RecordValue::number, false, true,
                    "Render time", "Seconds the image took to render."},
    RecordFieldInfo{RecordField::valid, "valid", RecordValue::boolean, false, true, "Image checked",
                    "True when the rendered image matched the reference image."},
    RecordFieldInfo{RecordField::machine_id, "machine_id", RecordValue::text, false, true,
                    "Machine",
                    "The installation's random identifier; published only as a keyed hash."},
    RecordFieldInfo{RecordField::logical_processors, "logical_processors", RecordValue::integer,
                    false, true, "Logical processors",
                    "Logical processors of the machine; 0 when the probe could not tell."},
    RecordFieldInfo{RecordField::physical_cores, "physical_cores", RecordValue::integer, false,
                    true, "Physical cores",
                    "Physical cores of the machine; 0 when the probe could not tell."},
    RecordFieldInfo{RecordField::os_name, "os_name", RecordValue::text, false, true, "System",
                    "The operating system's name and version."},
    RecordFieldInfo{RecordField::busy, "busy", RecordValue::boolean, false, true, "Busy machine",
                    "True when other programs' load was enough to move the score; such runs "
                    "are kept out of the rankings."},
    RecordFieldInfo{RecordField::other_load_percent, "other_load_percent", RecordValue::number,
                    false, true, "Other programs",
                    "Other programs' load during the run, in per cent of one logical processor "
                    "(up to 100 times the logical processors)."},
    RecordFieldInfo{RecordField::emulated, "emulated", RecordValue::boolean, false, false,
                    "Emulated",
                    "True when the program ran under another processor's emulation; the "
                    "service refuses such runs, so it is never stored."},
};

constexpr const RecordFieldInfo& record_field(RecordField field) {
    return kRecordFields[static_cast<std::size_t>(field)];
}

constexpr std::string_view record_key(RecordField field) {
    return record_field(field).key;
}

// The table lists every field once, in the enumeration's order, so that record_field can
// index it.
constexpr bool record_table_in_order() {
    for (std::size_t i = 0; i < kRecordFields.size(); ++i) {
        if (static_cast<std::size_t>(kRecordFields[i].field) != i) {
            return false;
        }
    }
    return true;
}
static_assert(record_table_in_order(), "kRecordFields must follow RecordField's order");
static_assert(static_cast<std::size_t>(RecordField::emulated) + 1 == kRecordFields.size(),
              "every RecordField needs its row in kRecordFields");

// The fields the service stores and publishes, in the table's order.
constexpr std::size_t kept_record_field_count() {
    std::size_t count = 0;
    for (const RecordFieldInfo& info : kRecordFields) {
        count += info.kept ? 1 : 0;
    }
    return count;
}
inline constexpr std::array<RecordField, kept_record_field_count()> kKeptRecordFields = [] {
    std::array<RecordField, kept_record_field_count()> fields{};
    std::size_t next = 0;
    for (const RecordFieldInfo& info : kRecordFields) {
        if (info.kept) {
            fields[next++] = info.field;
        }
    }
    return fields;
}();

// "text", "integer", "number" or "boolean".
constexpr std::string_view record_value_text(RecordValue value) {
    switch (value) {
        case RecordValue::text:
            return "text";
        case RecordValue::integer:
            return "integer";
        case RecordValue::number:
            return "number";
        case RecordValue::boolean:
            return "boolean";
    }
    return "text";
}

}  // namespace quilvane
