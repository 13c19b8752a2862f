#include "server/store/submission_batches.h"

#include <algorithm>

namespace quilvane {

SubmissionBatches::SubmissionBatches(std::size_t committers)
    : committers_(std::max<std::size_t>(committers, 1)) {}

AddOutcome SubmissionBatches::add(Pending& mine, const Commit& commit) {
    Waiter me{&mine};
    std::unique_lock lock(mutex_);
    queue_.push_back(&me);
    // Each waiter is woken alone, when its batch is done or when it is first in line and a
    // committer came free: waking them all at every commit cost more than the checks of their
    // results.
    while (!me.done) {
        if (committing_ == committers_) {
            me.woken.wait(lock);
            continue;
        }
        ++committing_;
        std::vector<Waiter*> waiters;
        waiters.swap(queue_);
        lock.unlock();
        Batch batch;
        batch.reserve(waiters.size());
        for (const Waiter* waiter : waiters) {
            batch.push_back(waiter->pending);
        }
        // Whatever the commit throws fails the whole batch, never only the committer: the
        // others would otherwise wait for ever.
        std::exception_ptr failure;
        try {
            commit(batch);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Under the lock: a waiter that finds itself done returns and its entry ends.
        for (Waiter* waiter : waiters) {
            waiter->done = true;
            waiter->failure = failure;
            if (waiter != &me) {
                waiter->woken.notify_one();
            }
        }
        --committing_;
        if (!queue_.empty()) {
            queue_.front()->woken.notify_one();
        }
    }
    if (me.failure) {
        std::rethrow_exception(me.failure);
    }
    return mine.outcome;
}

std::size_t SubmissionBatches::queued() {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace quilvane
