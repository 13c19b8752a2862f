/*
 * Shares up to pool_size connections among threads and keeps an outage from costing each caller
 * its full deadline. acquire hands out an idle connection or opens one, and the lease's destructor
 * passes it to give_back. A failed connect, or a connection returned with a network failure, sets
 * unreachable_, which turns callers away at once until the reconnecting thread has a fresh
 * connection. Connections unfit for reuse go to a separate closing thread. mutex_ guards idle_,
 * open_ and unreachable_ between these threads.
 */
#include "server/store/postgres/postgres_pool.h"

#include <deque>

namespace quilvane {

namespace {

constexpr auto kReconnectPause = std::chrono::seconds(1);
constexpr auto kCloserStopWait = std::chrono::seconds(2);

}  // namespace

struct ConnectionReaper::Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<PostgresConnection>> connections;
    bool stopping = false;
    bool finished = false;
};

ConnectionReaper::ConnectionReaper() : queue_(std::make_shared<Queue>()) {
    // The thread holds the queue too, so that it may outlive the closer when a cancel hangs.
    thread_ = std::thread([queue = queue_] {
        std::unique_lock lock(queue->mutex);
        while (true) {
            queue->changed.wait(lock,
                                [&] { return queue->stopping || !queue->connections.empty(); });
            // Stopping alone does not end the thread: connections already queued are closed first,
            // and finished is set only with the queue empty.
            if (queue->connections.empty()) {
                queue->finished = true;
                queue->changed.notify_all();
                return;
            }
            auto connection = std::move(queue->connections.front());
            queue->connections.pop_front();
            // Cancelling and closing can block, and give_back calls close() with the pool's mutex
            // held, so the queue's mutex is released meanwhile.
            lock.unlock();
            connection->cancel_abandoned_statement();
            connection.reset();
            lock.lock();
        }
    });
}

ConnectionReaper::~ConnectionReaper() {
    std::unique_lock lock(queue_->mutex);
    queue_->stopping = true;
    queue_->changed.notify_all();
    const bool finished =
        queue_->changed.wait_for(lock, kCloserStopWait, [&] { return queue_->finished; });
    lock.unlock();
    if (finished) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void ConnectionReaper::close(std::unique_ptr<PostgresConnection> connection) {
    const std::lock_guard lock(queue_->mutex);
    queue_->connections.push_back(std::move(connection));
    queue_->changed.notify_all();
}

PostgresPool::Lease::~Lease() {
    if (connection_) {
        pool_->give_back(std::move(connection_));
    }
}

// The first connection is opened here, so a database that cannot be reached fails the
// construction; the reconnecting thread starts only after that succeeded.
PostgresPool::PostgresPool(PostgresSettings settings) : settings_(std::move(settings)) {
    idle_.push_back(
        std::make_unique<PostgresConnection>(settings_, Clock::now() + settings_.connect_timeout));
    open_ = 1;
    reconnector_ =
        std::jthread([this](const std::stop_token& stop) { reconnect_while_unreachable(stop); });
}

PostgresPool::~PostgresPool() {
    // The thread changes idle_, so it has to be joined before idle_ is read here without the lock.
    reconnector_.request_stop();
    if (reconnector_.joinable()) {
        reconnector_.join();
    }
    for (auto& connection : idle_) {
        reaper_.close(std::move(connection));
    }
}

PostgresPool::Clock::time_point PostgresPool::set_up_deadline() const {
    return Clock::now() + settings_.wait_outside_request;
}

PostgresPool::Lease PostgresPool::acquire(Clock::time_point deadline) {
    // Nothing is sent for a caller out of time: a statement cut short at once would cost the
    // connection, and every other caller would take the database for unreachable.
    if (Clock::now() >= deadline) {
        throw DatabaseTimeout("the deadline passed before PostgreSQL was asked");
    }
    std::unique_lock lock(mutex_);
    while (true) {
        if (unreachable_) {
            throw StoreError("PostgreSQL is unreachable: " + *unreachable_);
        }
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
        if (open_ < settings_.pool_size) {
            // The slot is counted before the lock is released for the slow connect: with pool_size
            // 8 and open_ 7, a second caller sees 8 and waits. On failure the catch gives the slot
            // back before waking the others.
            ++open_;
            lock.unlock();
            try {
                return Lease(*this, std::make_unique<PostgresConnection>(settings_, deadline));
            } catch (const StoreError& error) {
                lock.lock();
                --open_;
                unreachable_ = error.what();
                changed_.notify_all();
                throw;
            }
        }
        if (!changed_.wait_until(lock, deadline, [&] {
                return unreachable_ || !idle_.empty() || open_ < settings_.pool_size;
            })) {
            throw DatabaseTimeout("no PostgreSQL connection came free within the deadline");
        }
    }
}

void PostgresPool::give_back(std::unique_ptr<PostgresConnection> connection) {
    std::unique_lock lock(mutex_);
    // A connection left inside a transaction is closed too and frees its slot, but without a
    // network failure it does not mark the database unreachable.
    if (connection->reusable()) {
        idle_.push_back(std::move(connection));
    } else {
        --open_;
        if (connection->failed_on_network()) {
            // The others wait at once instead of each for its own deadline.
            unreachable_ = connection->network_failure();
        }
        reaper_.close(std::move(connection));
    }
    changed_.notify_all();
}

void PostgresPool::reconnect_while_unreachable(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return unreachable_.has_value(); })) {
        // The lock is released while connecting, so that acquire can meanwhile turn callers away
        // at once.
        lock.unlock();
        std::unique_ptr<PostgresConnection> fresh;
        std::string failure;
        try {
            fresh = std::make_unique<PostgresConnection>(settings_,
                                                         Clock::now() + settings_.connect_timeout);
        } catch (const StoreError& error) {
            failure = error.what();
        }
        lock.lock();
        if (!fresh) {
            unreachable_ = failure;
            // The predicate is constantly false, so a notification from give_back or acquire does
            // not cut the pause short.
            changed_.wait_for(lock, stop, kReconnectPause, [] { return false; });
            continue;
        }
        // Idle connections from before the outage may be dead (a restarted server): start
        // over from the fresh one.
        for (auto& connection : idle_) {
            reaper_.close(std::move(connection));
        }
        // Closing moved the pointers out but left the elements, so size() still counts them.
        // Leased connections stay in open_: with 5 open, 3 of them idle, open_ falls to 2 and the
        // fresh one makes it 3.
        open_ -= idle_.size();
        idle_.clear();
        idle_.push_back(std::move(fresh));
        ++open_;
        unreachable_.reset();
        changed_.notify_all();
    }
}

}  // namespace quilvane
