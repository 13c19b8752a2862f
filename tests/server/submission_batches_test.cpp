/*
 * Drives the batching of store submissions from several threads, with a commit that touches no
 * database. Each submission runs on its own thread, which waits in SubmissionBatches::add until a
 * commit has filled in its outcome or thrown. The tests first wait until one batch is held inside
 * the commit, then let further submissions queue or reach a second committer before they release
 * it. That order, and not timing, decides what shares a batch. Ids are given out as a commit
 * finishes, so they also tell in which order batches ended.
 */
#include "server/store/submission_batches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quilvane {
namespace {

using namespace std::chrono_literals;

const SubmitPolicy kPolicy{1, 0, 100.0, 16, 48, 0};
const std::string kNetwork = "192.0.2.0/24";

// A commit that holds its first batch until released, then numbers every submission and
// records the size of each batch and how many ran at once.
class HeldCommit {
  public:
    // May run on two threads at once when there are two committers, so the counters change under
    // the lock. Waiting gives the lock up, which lets a second batch enter while the first is held
    // and brings running_ to 2.
    void operator()(const SubmissionBatches::Batch& batch) {
        std::unique_lock lock(mutex_);
        const bool first = sizes_.empty();
        sizes_.push_back(batch.size());
        ++running_;
        most_at_once_ = std::max(most_at_once_, running_);
        if (first) {
            changed_.notify_all();  // wakes wait_until_held
            changed_.wait(lock, [&] { return released; });
        }
        --running_;
        // Thrown after the size is recorded but before ids are given out, so a failed batch uses
        // up no ids.
        if (fail_after_first && !first) {
            throw std::runtime_error("the database went away");
        }
        for (SubmissionBatches::Pending* pending : batch) {
            pending->outcome.id = next_id_++;
        }
    }

    // Returns once the first batch is being committed.
    void wait_until_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !sizes_.empty(); });
    }

    void release() {
        const std::lock_guard lock(mutex_);
        released = true;
        changed_.notify_all();
    }

    // Tests set this without the lock, so it may change only while no commit is running: before
    // the first submission or once the failed ones have returned.
    bool fail_after_first = false;
    bool released = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> sizes_;
    std::size_t running_ = 0;
    std::size_t most_at_once_ = 0;
    std::int64_t next_id_ = 1;
};

// Waits (boundedly) until count submissions are queued behind the committers.
bool wait_until_queued(SubmissionBatches& batches, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (batches.queued() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Submits one result on its own thread through batches, committing with commit.
std::future<AddOutcome> submit_async(SubmissionBatches& batches, HeldCommit& commit) {
    return std::async(std::launch::async, [&] {
        // The submission and its Pending live on this thread's stack until add returns, and the
        // commit writes the outcome through a pointer to the Pending.
        Submission submission;
        submission.cpu_name = "cpu";
        SubmissionBatches::Pending mine{submission, kNetwork, kPolicy};
        // Passed by reference: HeldCommit holds a mutex and cannot be copied, and all submissions
        // must share its counters.
        return batches.add(mine, std::ref(commit));
    });
}

TEST(SubmissionBatches, ArrivalsWhileTheCommitterIsBusyShareTheNextBatch) {
    SubmissionBatches batches(1);
    HeldCommit commit;
    auto first = submit_async(batches, commit);
    commit.wait_until_held();
    std::vector<std::future<AddOutcome>> later;
    for (int i = 0; i < 5; ++i) {
        later.push_back(submit_async(batches, commit));
    }
    ASSERT_TRUE(wait_until_queued(batches, 5)) << "the five queue behind the held batch";
    ASSERT_EQ(first.wait_for(0s), std::future_status::timeout);
    commit.release();

    std::vector<std::int64_t> ids{first.get().id};
    for (auto& outcome : later) {
        ids.push_back(outcome.get().id);
    }
    // The five threads queue in no fixed order, so which of them gets which id is open; the set of
    // ids is not.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6})) << "each its own outcome";
    EXPECT_EQ(commit.sizes_, (std::vector<std::size_t>{1, 5}));
    EXPECT_EQ(commit.most_at_once_, 1u);
}

TEST(SubmissionBatches, ASecondCommitterTakesArrivalsWhileTheFirstIsHeld) {
    SubmissionBatches batches(2);
    HeldCommit commit;
    auto held = submit_async(batches, commit);
    commit.wait_until_held();
    // The held batch holds up only itself.
    auto other = submit_async(batches, commit);
    ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
    // The later arrival gets id 1 because it finishes first; the held batch takes its number once
    // released.
    EXPECT_EQ(other.get().id, 1);
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout);
    commit.release();
    EXPECT_EQ(held.get().id, 2);
    EXPECT_EQ(commit.most_at_once_, 2u);
}

TEST(SubmissionBatches, AFailedCommitFailsEveryOneOfItsBatchAndTheNextOneCommits) {
    SubmissionBatches batches(1);
    HeldCommit commit;
    commit.fail_after_first = true;
    auto first = submit_async(batches, commit);
    commit.wait_until_held();
    std::vector<std::future<AddOutcome>> failing;
    for (int i = 0; i < 3; ++i) {
        failing.push_back(submit_async(batches, commit));
    }
    // All three must be queued before the release, or a straggler could end up in a batch of its
    // own.
    ASSERT_TRUE(wait_until_queued(batches, 3));
    commit.release();
    EXPECT_EQ(first.get().id, 1);
    for (auto& outcome : failing) {
        ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready) << "no member left waiting";
        EXPECT_THROW(outcome.get(), std::runtime_error);
    }
    commit.fail_after_first = false;
    auto after = submit_async(batches, commit);
    ASSERT_EQ(after.wait_for(10s), std::future_status::ready) << "the committer came free";
    // Id 2 follows directly on the first result's 1, as the failed batch threw before numbering
    // its three.
    EXPECT_EQ(after.get().id, 2);
}

}  // namespace
}  // namespace quilvane
