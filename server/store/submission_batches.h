#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/results/submission.h"
#include "server/store/deadline.h"
#include "server/store/result_tables.h"

namespace quilvane {

// Group commit of submissions: those that arrive while every committer is busy wait and go
// into the next batch together, so that a burst costs one transaction and one flush per batch
// instead of one each, while a lone submission is committed at once. Each caller returns only
// once its own batch is committed.
class SubmissionBatches {
  public:
    // Up to committers batches are committed side by side (at least one).
    explicit SubmissionBatches(std::size_t committers = 1);

    // One submission waiting for its batch; lives on the caller's stack.
    struct Pending {
        const Submission& submission;
        const std::string& network;
        const SubmitPolicy& policy;
        Deadline deadline = Deadline::max();  // its caller's
        AddOutcome outcome{};                 // set by the commit
    };
    using Batch = std::vector<Pending*>;
    // Stores the whole batch in one transaction, setting each outcome; throws if nothing of it
    // was committed.
    using Commit = std::function<void(const Batch&)>;

    // Queues mine; whoever finds a committer free commits everything queued so far, its own
    // submission included. Returns mine's outcome, or throws what its batch's commit
    // threw.
    AddOutcome add(Pending& mine, const Commit& commit);

    // Submissions queued for a batch that no committer has taken yet.
    std::size_t queued();

  private:
    struct Waiter {
        Pending* pending = nullptr;
        bool done = false;
        std::exception_ptr failure{};
        std::condition_variable woken{};  // its batch is done, or a committer came free
    };

    std::mutex mutex_;
    std::vector<Waiter*> queue_;
    const std::size_t committers_;
    std::size_t committing_ = 0;  // batches being committed
};

}  // namespace quilvane
