#pragma once

#include "server/store/backend.h"

namespace quilvane {

// The store in the SQLite file at path and the submission limit in this process's memory
// (SQLite serves one process). Throws StoreError.
Backend open_sqlite_backend(const std::string& path, std::size_t submit_limit,
                            std::chrono::seconds window);

}  // namespace quilvane
