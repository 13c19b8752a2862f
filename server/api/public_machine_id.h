#pragma once

#include <string>
#include <string_view>

namespace quilvane {

// The form of a machine id that pages and exports show: HMAC-SHA256 of the id under the
// database's key (machine_id_key.h), its first 16 bytes as 32 hex digits. The results of one
// installation can still be told apart, but the id itself, which would let anyone send results
// in that installation's name, never leaves the service.
std::string public_machine_id(std::string_view key, std::string_view machine_id);

}  // namespace quilvane
