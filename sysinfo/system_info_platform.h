#pragma once

#include <cstdint>
#include <string>

namespace quilvane {

// The per-platform sources of the machine description that have no rule of
// their own; each returns the field's default when its source fails.
std::int32_t read_physical_cores();
double read_cpu_ghz();
std::uint64_t read_ram_total_mb();
std::string read_computer_name();
// Whether this program's instructions are emulated by a processor of another kind.
bool read_running_emulated();

}  // namespace quilvane
