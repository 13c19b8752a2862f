#pragma once

#include <array>
#include <cstddef>

namespace quilvane {

// What the window is doing, as far as pacing is concerned.
enum class FrameActivity {
    hidden,   // minimised or fully covered: frames keep the logic going but draw nothing
    idle,     // no benchmark run: input gets prompt frames, otherwise a slow refresh
    running,  // a benchmark run: the window must stay a rounding error of the machine
};

// Decides when the next frame is due, so that the window never spins: a frame
// loop whose buffer swap does not wait (software renderers, remote desktops,
// minimised windows) would otherwise take whole cores from the benchmark it
// shows.
//
// What holds the window's share of the processor is a budget of processor time,
// kept like a bucket: it fills at a share of one core (idle) or of the machine
// (during a run), every frame drawn takes its measured cost out of it, and a
// frame not asked for by input waits until the bucket holds what a frame costs.
// A frame that costs 13 ms on a software renderer and 0.5 ms on a graphics card
// therefore gets the same share, at different rates, on any processor; a rate
// limit only keeps a fast machine from drawing more often than the eye needs.
// Pure logic: times are seconds on any monotonic clock the caller chooses.
class FramePacer {
  public:
    // A safety bound only: with frames this far apart the budget holds for
    // frames of up to 0.5 s idle, 0.36 s during a run on two processors.
    static constexpr double kLongestPeriod = 60.0;
    // While a run goes on, input (a click on Cancel) still gets a frame within
    // this time, whatever the budget says.
    static constexpr double kLongestInputPeriodWhileRunning = 0.25;
    // Frames drawn promptly after the first frame and after input (whatever the
    // budget says), and after a change of state or activity (as soon as the
    // budget allows): the GUI library lays out tab bars and
    // auto-sized items over two or three frames (a tab bar's labels appear in
    // its third), and handles a press and a release that arrived together in
    // two frames. Without them the screen would show a half-laid-out frame, or
    // a click half-answered, until the next paced one.
    static constexpr int kSettleFrames = 3;
    // The budgets: idle, a share of one core (the window's limit is 2 %); during
    // a run, a share of the whole machine (the benchmark tolerates 1 %). Each
    // leaves room for what a frame's measured cost misses: the frames of a run
    // are charged what idle frames cost, and a run's frames add the preview's
    // tiles and contend with the benchmark for the caches.
    static constexpr double kIdleCoreShare = 0.008;
    static constexpr double kRunningMachineShare = 0.003;

    // The budget while running is a share of the whole machine, so it grows
    // with the number of logical processors.
    explicit FramePacer(unsigned logical_processors);

    // The frame that began at `started`, drawn for `activity`, took `cost`
    // seconds (the caller's best measure of the processor time it used).
    void frame_done(double started, double cost, FrameActivity activity);

    // Seconds from `now` until the next frame is due; 0 when it is due now.
    // `input_pending`: an event arrived since the last frame; such a frame,
    // and the settling frames that follow it, are due at the input rate
    // (while running, within kLongestInputPeriodWhileRunning) whatever the
    // budget holds. A change of activity (a run ended, the window shows again)
    // is due at once, so the screen and Run Both follow without delay.
    double wait_before_next(double now, FrameActivity activity, bool input_pending) const;

    // Input arrived: the next kSettleFrames frames are due as promptly as
    // answers to input.
    void settle() { settle_frames_ = kSettleFrames; }
    // The window is new: its layout settles over more frames than a click's
    // (the columns' child windows first, then the tab bar's labels), so the
    // first kStartFrames frames are all prompt.
    static constexpr int kStartFrames = kSettleFrames + 2;
    void start() { settle_frames_ = kStartFrames; }
    // The state shown changed without input (a ranking arrived, a run was
    // recorded): the next kSettleFrames frames come as soon as the budget
    // allows, without waiting for the rate limit.
    void refresh() { refresh_frames_ = kSettleFrames; }

    // What a frame costs, in seconds: the median of the last few frames drawn,
    // so that one slow frame (a texture re-created) does not stall the next ones.
    double frame_cost() const;

  private:
    // The budget's rate, in processor seconds per second.
    double share(FrameActivity activity) const;
    // Most the bucket holds (a few frames' cost), and least.
    double bucket_limit() const;
    // When the bucket holds a frame's cost, on the caller's clock.
    double paid_for_at(FrameActivity activity) const;

    static constexpr std::size_t kCostSamples = 5;
    static constexpr int kFirstFramesNotMeasured = 2;

    double running_core_share_;
    bool any_frame_ = false;
    FrameActivity last_activity_ = FrameActivity::idle;
    double last_start_ = 0.0;
    std::array<double, kCostSamples> costs_{};
    std::size_t cost_count_ = 0;  // frames measured, up to kCostSamples
    std::size_t cost_next_ = 0;   // where the next cost goes
    int frames_drawn_ = 0;        // not hidden, up to kFirstFramesNotMeasured
    double bucket_ = 0.0;         // processor seconds available at last_start_
    int settle_frames_ = 0;
    int refresh_frames_ = 0;
};

// What a frame really costs the machine. A frame's wall time misses the work
// a renderer does on its own threads after the frame has been handed over
// (Mesa's llvmpipe, Wine's Direct3D command thread): an idle window spent 10 to
// 20 times its frames' wall time that way. While idle, the process does
// nothing but draw, so the process's processor time from one frame's start to
// the next is the whole cost of a frame; that figure, from the last idle
// frames, stands for the frames of a run, whose process time is mostly the
// benchmark's.
class FrameCostMeter {
  public:
    // At the start of every frame: the process's processor seconds so far and
    // what the frame is drawn for.
    void frame_starting(double process_cpu_seconds, FrameActivity activity);
    // The cost to report for a frame whose own thread used `frame_cpu_seconds`
    // of processor time. Not its wall time: while a run keeps every processor
    // busy, a frame waits for one far longer than it works, and charging the
    // wait would leave the window without a frame for a minute at a time.
    double cost(double frame_cpu_seconds) const;

  private:
    bool any_frame_ = false;
    double previous_cpu_ = 0.0;
    FrameActivity previous_activity_ = FrameActivity::idle;
    double idle_frame_cpu_ = 0.0;
};

}  // namespace quilvane
