#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/limits/submit_limiter.h"
#include "server/store/submission_store.h"

namespace quilvane {

// What the service keeps its data in, opened from one database address: the results and the
// submission limit, which for PostgreSQL share one pool of connections.
struct Backend {
    std::unique_ptr<ISubmissionStore> store;
    std::unique_ptr<ISubmitLimiter> limiter;
    // For the start-up line: "PostgreSQL" or "SQLite <path>"; never a URI with its password.
    std::string description;
};

struct BackendOptions {
    // Submissions per client address in any window; 0 allows everything.
    std::size_t submit_limit = 0;
    std::chrono::seconds window = std::chrono::minutes(1);
    // PostgreSQL: connections this process keeps at most.
    std::size_t connections = 8;
};

// PostgreSQL for a postgresql:// or postgres:// URI (the limit kept in the database, for every
// process sharing it), otherwise an SQLite file (the limit in this process). Throws StoreError.
Backend open_backend(const std::string& database, const BackendOptions& options = {});

}  // namespace quilvane
