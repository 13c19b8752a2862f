#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quilvane {

// A statement parameter: NULL, an integer, a real or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
// One row of a result, each cell as text; NULL is nullopt.
using SqlRow = std::vector<std::optional<std::string>>;

// The little both databases share: one statement at a time, parameters written $1, $2, …,
// so that the result tables' SQL is written once. Not thread-safe: the owner serialises.
class ISqlSession {
  public:
    virtual ~ISqlSession() = default;
    // Runs one statement and returns its rows; throws StoreError.
    virtual std::vector<SqlRow> query(const char* sql,
                                      const std::vector<SqlValue>& parameters = {}) = 0;
};

// Cells read back; a NULL cell reads as 0 or the empty text.
std::int64_t cell_integer(const SqlRow& row, std::size_t column);
double cell_real(const SqlRow& row, std::size_t column);
std::string cell_text(const SqlRow& row, std::size_t column);

// Optional columns: NULL stays absent.
SqlValue optional_value(const std::optional<std::string>& value);
SqlValue optional_value(const std::optional<std::int32_t>& value);
SqlValue optional_value(const std::optional<double>& value);
SqlValue optional_value(const std::optional<bool>& value);

}  // namespace quilvane
