#pragma once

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
// Frames are limited twice: by a frame rate, and by a budget of processor
// time: the measured cost of a frame divided by the time between frames stays
// within a share of one core. The budget is what holds everywhere: a frame
// that costs 13 ms on a software renderer and 0.5 ms on a graphics card gets
// the same share, at different rates. Pure logic: times are seconds on any
// monotonic clock the caller chooses.
class FramePacer {
  public:
    // A frame never waits longer than this, so the screen and the run's
    // bookkeeping never stall for long: a run's progress and an idle window's
    // news (rankings arriving) every 3 s at least. On a software renderer
    // under load a frame costs about 40 ms, so this is what bounds a run's
    // frames there (measured: 2 s gave 0.9 % of a 2-core machine).
    static constexpr double kLongestRunningPeriod = 3.0;
    static constexpr double kLongestIdlePeriod = 3.0;
    // While a run goes on, input (a click on Cancel) still gets a frame within
    // this time, whatever the budget says.
    static constexpr double kLongestInputPeriodWhileRunning = 0.25;
    // Frames drawn promptly, as if answering input, after the first frame,
    // after input and after a change of state or activity: the GUI library
    // lays out tab bars and auto-sized items over two or three frames (a tab
    // bar's labels appear in its third), and handles a press and a release
    // that arrived together in two frames. Without them the screen would show
    // a half-laid-out frame, or a click half-answered, until the next paced one.
    static constexpr int kSettleFrames = 3;

    // The budget while running is a share of the whole machine, so it grows
    // with the number of logical processors.
    explicit FramePacer(unsigned logical_processors);

    // The frame that began at `started`, drawn for `activity`, took `cost`
    // seconds (the caller's best measure of the processor time it used; wall
    // time is a safe upper bound for one thread).
    void frame_done(double started, double cost, FrameActivity activity);

    // Seconds from `now` until the next frame is due; 0 when it is due now.
    // `input_pending`: an event arrived since the last frame; such a frame,
    // and the settling frames that follow it, are due at the input rate
    // (while running, within kLongestInputPeriodWhileRunning). A change of
    // activity (a run ended, the window shows again) is due at once, so the
    // screen and Run Both follow without delay.
    double wait_before_next(double now, FrameActivity activity, bool input_pending) const;

    // Input arrived or the state shown changed: the next kSettleFrames frames
    // are due as promptly as answers to input.
    void settle() { settle_frames_ = kSettleFrames; }

    // The smoothed cost of a frame, in seconds.
    double frame_cost() const { return cost_; }

  private:
    double period(FrameActivity activity, bool input_pending) const;

    double running_core_share_;
    bool any_frame_ = false;
    FrameActivity last_activity_ = FrameActivity::idle;
    double last_start_ = 0.0;
    double cost_ = 0.0;
    int settle_frames_ = 0;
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
    // The cost to report for a frame whose own wall time was `wall_seconds`.
    double cost(double wall_seconds) const;

  private:
    bool any_frame_ = false;
    double previous_cpu_ = 0.0;
    FrameActivity previous_activity_ = FrameActivity::idle;
    double idle_frame_cpu_ = 0.0;
};

}  // namespace quilvane
