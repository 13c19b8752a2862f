#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/store/postgres/postgres_connection.h"

namespace quilvane {

// Closes dropped connections off the request threads: a statement left running after a
// time-out is cancelled first, which against a stalled server may block until it resumes.
class ConnectionReaper {
  public:
    ConnectionReaper();
    // Closes what is queued; a cancel still stuck on a stalled server after two seconds is
    // left to end on its own, so that stopping the service never hangs on the database.
    ~ConnectionReaper();
    ConnectionReaper(const ConnectionReaper&) = delete;
    ConnectionReaper& operator=(const ConnectionReaper&) = delete;

    void close(std::unique_ptr<PostgresConnection> connection);

  private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

// A few PostgreSQL connections shared by the store and the submission limit of one process;
// each caller leases one for its work, so requests wait on the database side by side and
// never behind one another's network wait. When the database stops answering, callers fail
// at once (the first at its deadline) while one thread reconnects in the background.
class PostgresPool {
  public:
    using Clock = PostgresConnection::Clock;

    // A connection of its own until the lease ends; then back to the pool, or closed if it
    // is no longer fit.
    class Lease {
      public:
        Lease(PostgresPool& pool, std::unique_ptr<PostgresConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        PostgresConnection& operator*() const { return *connection_; }
        PostgresConnection* operator->() const { return connection_.get(); }

      private:
        PostgresPool* pool_;
        std::unique_ptr<PostgresConnection> connection_;
    };

    // Connects once at once, so that a wrong address fails the start; throws StoreError.
    explicit PostgresPool(PostgresSettings settings);
    ~PostgresPool();
    PostgresPool(const PostgresPool&) = delete;
    PostgresPool& operator=(const PostgresPool&) = delete;

    // Throws StoreError at once while the database is unreachable, DatabaseTimeout when the
    // deadline has passed already or no connection comes free by it.
    Lease acquire(Clock::time_point deadline);

    // The deadline of the set-up done when the service starts (schema, tables): the wait
    // allowed outside requests.
    Clock::time_point set_up_deadline() const;

  private:
    void give_back(std::unique_ptr<PostgresConnection> connection);
    void reconnect_while_unreachable(const std::stop_token& stop);

    PostgresSettings settings_;
    ConnectionReaper reaper_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::unique_ptr<PostgresConnection>> idle_;
    std::size_t open_ = 0;                    // idle and leased
    std::optional<std::string> unreachable_;  // why, while the database cannot be reached
    // Last, so that it stops before the members it uses go.
    std::jthread reconnector_;
};

}  // namespace quilvane
