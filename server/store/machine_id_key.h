#pragma once

#include <filesystem>
#include <string>

#include "server/store/sql_session.h"

namespace quilvane {

// The secret that machine ids are keyed with before anyone outside sees them: 32 random bytes
// written as 64 hex digits. Made once for a database and kept with it, so that the public form
// of an id stays the same across restarts and across processes sharing the database.

// Read from path, or made and written there (mode 0600, never replaced) when there is none;
// throws StoreError when it can be neither read nor made, or is not such a key.
std::string load_or_create_key_file(const std::filesystem::path& path);

// The same kept in the database itself, for a database that several hosts share; run inside
// the caller's transaction.
std::string load_or_create_key_row(ISqlSession& session);

}  // namespace quilvane
