#include "ui/frame_pacer.h"

#include <algorithm>

namespace quilvane {

namespace {

// Frame rates: input gets a smooth response; without input an idle window
// refreshes a caret or a hover a few times a second; a run's preview and
// progress bar need no more than this.
constexpr double kInputFramesPerSecond = 60.0;
constexpr double kIdleFramesPerSecond = 10.0;
constexpr double kRunningFramesPerSecond = 25.0;
constexpr double kHiddenFramesPerSecond = 2.0;

// Processor budgets, with margins for what a frame's measured cost misses
// (the frames of a run are measured by the idle ones; a run's frames add the
// preview's tiles). Idle: 0.6 % of one core (the limit is 2 %). Running:
// 0.3 % of the machine (the benchmark tolerates 1 %).
constexpr double kIdleCoreShare = 0.006;
constexpr double kRunningMachineShare = 0.003;

// Weight of the newest frame in the smoothed cost: a single slow frame (the
// font atlas, a texture re-created) does not stall the next ones for long.
constexpr double kNewCostWeight = 0.5;

}  // namespace

FramePacer::FramePacer(unsigned logical_processors)
    : running_core_share_(kRunningMachineShare *
                          static_cast<double>(std::max(1u, logical_processors))) {}

void FramePacer::frame_done(double started, double cost, FrameActivity activity) {
    cost = std::max(cost, 0.0);
    cost_ = any_frame_ ? cost_ + (cost - cost_) * kNewCostWeight : cost;
    if (any_frame_ && activity != last_activity_) {
        settle();
    } else if (settle_frames_ > 0) {
        --settle_frames_;
    }
    last_start_ = started;
    last_activity_ = activity;
    any_frame_ = true;
}

double FramePacer::period(FrameActivity activity, bool input_pending) const {
    switch (activity) {
        case FrameActivity::hidden:
            return 1.0 / kHiddenFramesPerSecond;
        case FrameActivity::idle:
            if (input_pending) {
                return 1.0 / kInputFramesPerSecond;
            }
            return std::min(std::max(1.0 / kIdleFramesPerSecond, cost_ / kIdleCoreShare),
                            kLongestIdlePeriod);
        case FrameActivity::running: {
            const double budgeted =
                std::min(std::max(1.0 / kRunningFramesPerSecond, cost_ / running_core_share_),
                         kLongestRunningPeriod);
            return input_pending ? std::min(budgeted, kLongestInputPeriodWhileRunning) : budgeted;
        }
    }
    return kLongestIdlePeriod;
}

double FramePacer::wait_before_next(double now, FrameActivity activity, bool input_pending) const {
    if (!any_frame_ || activity != last_activity_) {
        return 0.0;
    }
    return std::max(0.0, last_start_ + period(activity, input_pending || settle_frames_ > 0) - now);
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

double FrameCostMeter::cost(double wall_seconds) const {
    return std::max(wall_seconds, idle_frame_cpu_);
}

}  // namespace quilvane
