#include "ui/frame_pacer.h"

#include <algorithm>

namespace quilvane {

namespace {

// Frame rates, the most the budget may allow: input gets a smooth response;
// without input an idle window refreshes a caret or a hover a few times a
// second; a run's preview and progress bar need no more than this.
constexpr double kInputFramesPerSecond = 60.0;
constexpr double kIdleFramesPerSecond = 10.0;
constexpr double kRunningFramesPerSecond = 25.0;
constexpr double kHiddenFramesPerSecond = 2.0;

}  // namespace

FramePacer::FramePacer(unsigned logical_processors)
    : running_core_share_(kRunningMachineShare *
                          static_cast<double>(std::max(1u, logical_processors))) {}

double FramePacer::share(FrameActivity activity) const {
    return activity == FrameActivity::running ? running_core_share_ : kIdleCoreShare;
}

double FramePacer::frame_cost() const {
    if (cost_count_ == 0) {
        return 0.0;
    }
    std::array<double, kCostSamples> sorted = costs_;
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(cost_count_);
    // The lower middle: of two, the cheaper.
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((cost_count_ - 1) / 2);
    std::nth_element(sorted.begin(), middle, end);
    return *middle;
}

double FramePacer::bucket_limit() const {
    return kSettleFrames * frame_cost();
}

void FramePacer::frame_done(double started, double cost, FrameActivity activity) {
    cost = std::max(cost, 0.0);
    // A hidden frame draws nothing: its cost says nothing of a drawn one. Nor do
    // a new window's first frames, which build the font atlas and the renderer's
    // programs (the second is charged the process time since the first began).
    if (activity != FrameActivity::hidden) {
        if (frames_drawn_ < kFirstFramesNotMeasured) {
            ++frames_drawn_;
        } else {
            costs_[cost_next_] = cost;
            cost_next_ = (cost_next_ + 1) % kCostSamples;
            cost_count_ = std::min(cost_count_ + 1, kCostSamples);
        }
    }
    const double limit = bucket_limit();
    if (any_frame_) {
        bucket_ = std::min(limit, bucket_ + share(activity) * std::max(0.0, started - last_start_));
    }
    // The debt of frames drawn for input is bounded too: input is answered
    // whatever the budget says, and the window does not then go dark for long.
    bucket_ = std::clamp(bucket_ - cost, -limit, limit);

    if (any_frame_ && activity != last_activity_) {
        refresh();  // this frame came at once; what follows waits for the budget
    } else if (settle_frames_ > 0) {
        --settle_frames_;
    } else if (refresh_frames_ > 0) {
        --refresh_frames_;
    }
    last_start_ = started;
    last_activity_ = activity;
    any_frame_ = true;
}

double FramePacer::paid_for_at(FrameActivity activity) const {
    const double missing = frame_cost() - bucket_;
    return missing <= 0.0 ? last_start_ : last_start_ + missing / share(activity);
}

double FramePacer::wait_before_next(double now, FrameActivity activity, bool input_pending) const {
    if (!any_frame_ || activity != last_activity_) {
        return 0.0;
    }
    double due = 0.0;
    if (activity == FrameActivity::hidden) {
        due = last_start_ + 1.0 / kHiddenFramesPerSecond;
    } else {
        const double rate =
            activity == FrameActivity::running ? kRunningFramesPerSecond : kIdleFramesPerSecond;
        const double paid_for = paid_for_at(activity);
        const double longest = last_start_ + kLongestPeriod;
        if (input_pending || settle_frames_ > 0) {
            due = activity == FrameActivity::running
                      ? std::min({std::max(last_start_ + 1.0 / rate, paid_for), longest,
                                  last_start_ + kLongestInputPeriodWhileRunning})
                      : last_start_ + 1.0 / kInputFramesPerSecond;
        } else if (refresh_frames_ > 0) {
            due = std::min(std::max(last_start_ + 1.0 / kInputFramesPerSecond, paid_for), longest);
        } else {
            due = std::min(std::max(last_start_ + 1.0 / rate, paid_for), longest);
        }
    }
    return std::max(0.0, due - now);
}

void FrameCostMeter::frame_starting(double process_cpu_seconds, FrameActivity activity) {
    if (any_frame_ && previous_activity_ == FrameActivity::idle &&
        activity == FrameActivity::idle) {
        idle_frame_cpu_ = std::max(0.0, process_cpu_seconds - previous_cpu_);
    }
    any_frame_ = true;
    previous_cpu_ = process_cpu_seconds;
    previous_activity_ = activity;
}

double FrameCostMeter::cost(double frame_cpu_seconds) const {
    return std::max(frame_cpu_seconds, idle_frame_cpu_);
}

}  // namespace quilvane
