/*
 * Turns the text cells of a row into numbers and strings, and absent optionals into NULL
 * parameters, so that NULL is dealt with in one place.
 */
#include "server/store/sql_session.h"

#include <charconv>
#include <cstdlib>

namespace quilvane {

std::int64_t cell_integer(const SqlRow& row, std::size_t column) {
    // at() throws std::out_of_range for a column the row lacks.
    const auto& cell = row.at(column);
    std::int64_t value = 0;
    if (cell) {
        // Reads the leading digits, so "12.5" gives 12; text without a number, or one too large,
        // leaves 0.
        std::from_chars(cell->data(), cell->data() + cell->size(), value);
    }
    return value;
}

double cell_real(const SqlRow& row, std::size_t column) {
    const auto& cell = row.at(column);
    return cell ? std::strtod(cell->c_str(), nullptr) : 0.0;
}

std::string cell_text(const SqlRow& row, std::size_t column) {
    return row.at(column).value_or(std::string());
}

SqlValue optional_value(const std::optional<std::string>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

SqlValue optional_value(const std::optional<std::int32_t>& value) {
    return value ? SqlValue(static_cast<std::int64_t>(*value)) : SqlValue();
}

SqlValue optional_value(const std::optional<double>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

SqlValue optional_value(const std::optional<bool>& value) {
    return value ? SqlValue(static_cast<std::int64_t>(*value ? 1 : 0)) : SqlValue();
}

}  // namespace quilvane
