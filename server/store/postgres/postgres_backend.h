#pragma once

#include "server/store/backend.h"
#include "server/store/postgres/postgres_connection.h"

namespace quilvane {

// The store and the submission limit on one pool of connections to settings.uri; each sets
// up its own tables. Throws StoreError.
Backend open_postgres_backend(const PostgresSettings& settings, std::size_t submit_limit,
                              std::chrono::seconds window);

}  // namespace quilvane
