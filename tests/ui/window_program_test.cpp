#include "ui/window_program.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/item_log.h"
#ifndef _WIN32
#include "tests/ui/silent_listener.h"
#endif
#include "tests/ui/test_run_config.h"
#include "tests/ui/texture_recorder.h"
#include "ui/benchmark_panel.h"

namespace quilvane::test {
namespace {

// A shell on a simulated clock with no window system: the GUI library runs
// headless, waiting for events only moves the clock (and sleeps a little, so
// that a benchmark run on its own thread can advance), and every call the
// shutdown makes is logged with what the test wants to know at that moment.
// The widgets of each frame are in `items` once the next frame begins.
class FakeShell final : public WindowShell {
  public:
    explicit FakeShell(AppState& app) : app_(app) {}

    // Called at the start of every frame with its number (1 for the first);
    // the window is closed when it returns true (seen by the next pump).
    std::function<bool(int frame)> on_frame = [](int) { return false; };
    bool is_hidden = false;
    // Processor seconds each frame costs besides its wall time: 0.04 is a
    // software renderer's, whose frames the pacer spaces by seconds.
    double frame_cpu = 0.0;
    // Processor time the process uses besides its frames, per second.
    double background_cpu_share = 0.01;
    // Wall time each frame takes on the simulated clock, and the processor
    // time its own thread uses in it (less than its wall time when the frame
    // waits for a processor that a run keeps busy).
    double frame_wall = 0.004;
    double frame_thread_cpu = 0.004;
    // Input that arrives at a time on the simulated clock, in order, and wakes
    // the wait in progress: each function queues its events in the GUI library.
    std::deque<std::pair<double, std::function<void()>>> inputs;
    ItemLog items;

    int frames = 0;
    int presented = 0;
    double clock = 0.0;  // simulated seconds
    std::vector<std::string> shutdown_calls;
    bool backends_started_in_a_context = false;
    bool first_frame_after_start_up = false;
    bool cancelled_when_hidden = false;
    std::size_t workers_when_hidden = 0;
    std::size_t workers_when_backends_stop = 99;
    bool context_when_backends_stop = false;
    bool context_when_device_released = true;

    void start_gui_backends() override {
        backends_started_in_a_context = ImGui::GetCurrentContext() != nullptr;
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        items.attach(ImGui::GetCurrentContext());
    }
    void stop_gui_backends() override {
        shutdown_calls.emplace_back("stop_gui_backends");
        context_when_backends_stop = ImGui::GetCurrentContext() != nullptr;
        workers_when_backends_stop = worker_count();
    }
    unsigned dpi() const override { return 96; }
    IGpuBackend& preview_backend() override { return backend; }
    FontFiles font_files() const override { return {}; }  // the built-in font
    double now() const override { return clock; }
    double process_cpu_seconds() const override {
        return clock * background_cpu_share + frame_cpu * static_cast<double>(frames);
    }
    double thread_cpu_seconds() const override {
        return frame_thread_cpu * static_cast<double>(frames);
    }

    PumpedEvents pump_events(double timeout_seconds) override {
        if (!inputs.empty() && inputs.front().first <= clock + timeout_seconds) {
            clock = std::max(clock, inputs.front().first);
            const auto input = std::move(inputs.front().second);
            inputs.pop_front();
            input();
            return PumpedEvents{true, close_requested_};
        }
        clock += timeout_seconds;
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::min(timeout_seconds, 0.002)));
        return PumpedEvents{false, close_requested_};
    }
    bool hidden() override { return is_hidden; }

    void begin_frame() override {
        if (frames > 0) {
            items.frame_ended();
        }
        items.frame_started();
        ++frames;
        if (frames == 1) {
            first_frame_after_start_up = app_.gpu == &backend && app_.font_ui != nullptr;
        }
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1600, 900);
        io.DeltaTime = 1.0f / 60.0f;
        clock += frame_wall;  // what the frame costs
        close_requested_ = on_frame(frames);
    }
    void present_frame() override { ++presented; }

    void hide() override {
        shutdown_calls.emplace_back("hide");
        cancelled_when_hidden = app_.runner.cancel.load();
        workers_when_hidden = worker_count();
    }
    void release_device() override {
        shutdown_calls.emplace_back("release_device");
        context_when_device_released = ImGui::GetCurrentContext() != nullptr;
    }
    void close_window() override { shutdown_calls.emplace_back("close_window"); }

    TextureRecorder backend;

  private:
    std::size_t worker_count() {
        const std::lock_guard lock(app_.leaderboard.workers_mutex);
        return app_.leaderboard.workers.size();
    }

    AppState& app_;
    bool close_requested_ = false;
};

// An AppState with its history in a fresh directory and a leaderboard server
// that refuses connections; no GUI context (the session makes its own).
class WindowSessionTest : public ::testing::Test {
  protected:
    WindowSessionTest() : WindowSessionTest(1) {}
    explicit WindowSessionTest(std::uint16_t leaderboard_port) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("quilvane-session-") + info->name() + "-" +
                std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        app_ = std::make_unique<AppState>((dir_ / "history.json").string(),
                                          LeaderboardEndpoint{"127.0.0.1", leaderboard_port, ""});
        use_slow_runs(*app_, false);
    }
    ~WindowSessionTest() override {
        app_->runner.request_cancel();
        app_.reset();
        std::filesystem::remove_all(dir_);
    }

    AppState& app() { return *app_; }

  private:
    std::filesystem::path dir_;
    std::unique_ptr<AppState> app_;
};

// The same with a server that never answers, so that the start-up's fetches are
// still in progress when the window closes (a refused connection may already
// have ended one of them). The Windows build keeps the refusing server: under
// Wine its transport's request to a server that never answers outlasted the test.
class WindowSessionWithSilentServerTest : public WindowSessionTest {
  protected:
#ifdef _WIN32
    WindowSessionWithSilentServerTest() = default;
#else
    WindowSessionWithSilentServerTest() : WindowSessionTest(server_.port()) {}

  private:
    static inline SilentListener server_;
#endif
};

TEST_F(WindowSessionWithSilentServerTest,
       ShutdownStopsTheRunThenAbandonsRequestsBeforeTheGuiAndDeviceGo) {
    use_slow_runs(app(), true);  // still running when the window closes
    FakeShell shell(app());
    shell.on_frame = [this](int frame) {
        if (frame == 1) {
            start_run(app(), 1);
        }
        return frame == 3;
    };
    run_window_session(shell, app());

    EXPECT_TRUE(shell.backends_started_in_a_context);
    EXPECT_TRUE(shell.first_frame_after_start_up)
        << "the preview backend and the fonts are set before the first frame";
    EXPECT_EQ(shell.frames, 3) << "no frame is begun once the window is closed";
    EXPECT_EQ(shell.shutdown_calls, (std::vector<std::string>{"hide", "stop_gui_backends",
                                                              "release_device", "close_window"}));
    EXPECT_TRUE(shell.cancelled_when_hidden) << "the run is told to stop first";
    // The second fetch joins the first if that one has already ended (refused at once), so
    // one or two remain; none would if the requests were abandoned before the window hid.
    EXPECT_GE(shell.workers_when_hidden, 1u) << "the start-up's fetches, not yet abandoned";
    EXPECT_EQ(shell.workers_when_backends_stop, 0u)
        << "the requests are abandoned before the GUI goes";
    EXPECT_TRUE(shell.context_when_backends_stop) << "backends end inside the GUI context";
    EXPECT_FALSE(shell.context_when_device_released) << "the device goes after the GUI context";
}

// A minimised or covered window: the panels' logic goes on (a finished run is
// collected and recorded) but nothing is presented, and the loop waits between
// frames instead of spinning: two frames a second.
TEST_F(WindowSessionTest, AHiddenWindowKeepsTheLogicGoingAtTwoFramesASecondWithoutPresenting) {
    FakeShell shell(app());
    shell.is_hidden = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    shell.on_frame = [&](int frame) {
        if (frame == 1) {
            start_run(app(), 1);
        }
        const bool recorded = !app().history.entries().empty();
        return (recorded && shell.clock >= 10.0) || std::chrono::steady_clock::now() > deadline;
    };
    run_window_session(shell, app());

    EXPECT_EQ(shell.presented, 0);
    ASSERT_EQ(app().history.entries().size(), 1u) << "the finished run is recorded while hidden";
    EXPECT_GT(app().single_score, 0);
    const double frames_per_second = shell.frames / shell.clock;
    EXPECT_GE(frames_per_second, 1.5);
    EXPECT_LE(frames_per_second, 2.1);
}

TEST_F(WindowSessionTest, AVisibleWindowPresentsEveryFrameItDraws) {
    FakeShell shell(app());
    shell.on_frame = [](int frame) { return frame == 5; };
    run_window_session(shell, app());
    EXPECT_EQ(shell.frames, 5);
    EXPECT_EQ(shell.presented, 5);
}

// Waits (in real time) until the start-up's two fetches, refused at once, have
// ended: their ending is a change on screen, which gets frames of its own,
// and the tests that count frames want it behind them.
void wait_for_start_up_fetches(AppState& app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app.leaderboard.in_flight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Whether the three tabs of the right-hand column were laid out and drawn in
// the last complete frame (a tab being laid out is added with no size).
bool right_tabs_drawn(const ItemLog& items) {
    for (const char* tab : {"History", "Leaderboard", "Stability"}) {
        const std::optional<ImRect> rect = items.find(tab);
        if (!rect || rect->GetWidth() <= 0.0f) {
            return false;
        }
    }
    return true;
}

// A software renderer's window: after its first frame the pacer spaces idle
// frames by seconds, but the frames that lay the tab bar out come at once.
TEST_F(WindowSessionTest, TheTabLabelsAreDrawnWithinASecondOfStartWithoutInput) {
    FakeShell shell(app());
    shell.frame_cpu = 0.04;
    bool drawn_at_one_second = false;
    shell.on_frame = [&](int) {
        if (shell.clock > 1.0) {
            return true;
        }
        drawn_at_one_second = right_tabs_drawn(shell.items);
        return false;
    };
    run_window_session(shell, app());
    EXPECT_TRUE(drawn_at_one_second);
}

// A click whose press and release arrive together, on a window whose frames
// come seconds apart: the GUI library takes the two in two frames, and the
// tab's content shows in the frame after; all of that within a tenth of a second.
TEST_F(WindowSessionTest, AnIdleClickIsAnsweredInTheNextFramesNotAtTheNextPacedOne) {
    FakeShell shell(app());
    shell.frame_cpu = 0.04;
    constexpr double kClickAt = 10.0;
    // The pointer comes to rest on the tab, then the click.
    shell.inputs.emplace_back(kClickAt - 3.0, [&] {
        const std::optional<ImRect> tab = shell.items.find("Stability");
        ASSERT_TRUE(tab.has_value());
        ImGui::GetIO().AddMousePosEvent(tab->GetCenter().x, tab->GetCenter().y);
    });
    shell.inputs.emplace_back(kClickAt, [] {
        ImGui::GetIO().AddMouseButtonEvent(0, true);
        ImGui::GetIO().AddMouseButtonEvent(0, false);
    });
    double answered_at = -1.0;
    int frames_before_click = 0;
    shell.on_frame = [&](int frame) {
        if (frame == 1) {
            wait_for_start_up_fetches(app());
        }
        if (shell.clock < kClickAt) {
            frames_before_click = frame;
        }
        if (answered_at < 0.0 && shell.items.find("  Start  ")) {
            answered_at = shell.clock;
        }
        return answered_at >= 0.0 || shell.clock > kClickAt + 20.0;
    };
    run_window_session(shell, app());
    // Settling frames after start, after each of the two start-up answers and after
    // the pointer's arrival come to 14 at most, with a few budget-paced idle frames
    // besides; a loop that did not pace would draw hundreds in these 10 s.
    EXPECT_LE(frames_before_click, 20) << "idle frames are paced by the budget";
    ASSERT_GE(answered_at, kClickAt) << "the Stability tab was never shown";
    EXPECT_LE(answered_at, kClickAt + 0.1);
}

// Points the mouse at a widget of the last frame and clicks: press and release
// arrive together, as a click does between two frames.
void click_on(FakeShell& shell, const char* label) {
    const std::optional<ImRect> item = shell.items.find(label);
    ASSERT_TRUE(item.has_value()) << label;
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(item->GetCenter().x, item->GetCenter().y);
    io.AddMouseButtonEvent(0, true);
    io.AddMouseButtonEvent(0, false);
}

// A slow machine's frames, seconds apart while a stability test runs and half
// a second long each: a click on Stop, the pointer gone half a second later,
// is still answered within the few frames a click takes.
TEST_F(WindowSessionTest, StopDuringAStabilityTestIsAnsweredPromptly) {
    use_slow_runs(app(), true);
    FakeShell shell(app());
    shell.frame_cpu = 0.1;
    shell.frame_wall = 0.5;
    shell.inputs.emplace_back(3.0, [&] { click_on(shell, "Stability"); });
    shell.inputs.emplace_back(6.0, [&] { click_on(shell, "  Start  "); });
    constexpr double kStopAt = 30.0;
    shell.inputs.emplace_back(kStopAt - 0.3, [&] {
        const std::optional<ImRect> item = shell.items.find("  Stop  ");
        ASSERT_TRUE(item.has_value());
        ImGui::GetIO().AddMousePosEvent(item->GetCenter().x, item->GetCenter().y);
    });
    shell.inputs.emplace_back(kStopAt, [&] {
        ImGui::GetIO().AddMouseButtonEvent(0, true);
        ImGui::GetIO().AddMouseButtonEvent(0, false);
    });
    shell.inputs.emplace_back(kStopAt + 0.5, [&] { ImGui::GetIO().AddMousePosEvent(5, 5); });
    double started_at = -1.0;
    double stopped_at = -1.0;
    shell.on_frame = [&](int) {
        if (started_at < 0.0 && app().stress.running()) {
            started_at = shell.clock;
        }
        if (started_at >= 0.0 && stopped_at < 0.0 && app().stress.stopped()) {
            stopped_at = shell.clock;
        }
        return stopped_at >= 0.0 || shell.clock > kStopAt + 120.0;
    };
    run_window_session(shell, app());
    app().stress.stop();
    ASSERT_GE(started_at, 0.0) << "the test started";
    EXPECT_GE(stopped_at, kStopAt);
    EXPECT_LE(stopped_at, kStopAt + 2.0);
}

// The first frames of a session that measures a run's frames: the first waits
// for the start-up fetches, and five idle frames measure what a frame costs.
// True from the sixth frame on.
bool idle_frames_measured(AppState& app, int frame) {
    if (frame == 1) {
        wait_for_start_up_fetches(app);
    }
    return frame >= 6;
}

// A run that keeps every processor busy makes each frame wait for one: 2 s
// of wall time for 20 ms of work. The frames are charged the work, not the
// wait, so the progress shown still moves every few seconds.
TEST_F(WindowSessionTest, FramesThatWaitForAProcessorAreChargedTheirWorkNotTheWait) {
    use_slow_runs(app(), true);  // outlasts the simulated run
    FakeShell shell(app());
    shell.frame_cpu = 0.04;
    shell.background_cpu_share = 0.0;  // an idle frame costs 0.044 s in all
    double run_started_at = -1.0;
    double last_frame_at = 0.0;
    double longest_gap = 0.0;
    int frames_in_run = 0;
    shell.on_frame = [&](int frame) {
        if (!idle_frames_measured(app(), frame)) {
            return false;
        }
        if (run_started_at < 0.0) {
            start_run(app(), 1);
            run_started_at = shell.clock;
            shell.frame_wall = 2.0;
            shell.frame_thread_cpu = 0.02;
        } else {
            longest_gap = std::max(longest_gap, shell.clock - last_frame_at);
            ++frames_in_run;
        }
        last_frame_at = shell.clock;
        return shell.clock - run_started_at >= 120.0;
    };
    run_window_session(shell, app());
    // The budget (0.3 % of the machine) pays for an idle frame's cost within
    // 8 s on two processors or more (the first frames' debt paid off first);
    // charging the 2 s wait would space the frames by the pacer's 60 s bound.
    EXPECT_LT(longest_gap, 30.0);
    EXPECT_GE(frames_in_run, 8) << "in 120 s";
}

// The processor graph samples twice a second on its own clock: a 30 s run
// whose frames come every few seconds still gets its 60 samples.
TEST_F(WindowSessionTest, TheCpuGraphSamplesTwiceASecondHoweverRarelyFramesAreDrawn) {
    use_slow_runs(app(), true);  // outlasts the simulated 30 s
    FakeShell shell(app());
    shell.frame_cpu = 0.04;
    app().cpu_usage = CpuUsageMonitor([&shell] { return shell.clock; },
                                      [&shell] {
                                          SystemTimes all_busy;
                                          all_busy.user =
                                              static_cast<std::uint64_t>(shell.clock * 1e7);
                                          return std::optional<SystemTimes>(all_busy);
                                      });
    double run_started_at = -1.0;
    double run_seconds = 0.0;
    int frames_in_run = 0;
    shell.on_frame = [&](int frame) {
        if (!idle_frames_measured(app(), frame)) {
            return false;
        }
        if (run_started_at < 0.0) {
            start_run(app(), 1);
            run_started_at = shell.clock;
            return false;
        }
        ++frames_in_run;
        run_seconds = shell.clock - run_started_at;
        return run_seconds >= 30.0;
    };
    run_window_session(shell, app());

    // Two samples a second from the baseline taken when the run began.
    const double expected = 2.0 * run_seconds;
    EXPECT_GE(app().cpu_usage.sample_count(), expected - 2.0) << "over " << run_seconds << " s";
    EXPECT_LE(app().cpu_usage.sample_count(), expected + 1.0) << "over " << run_seconds << " s";
    EXPECT_LE(frames_in_run * 3, app().cpu_usage.sample_count())
        << "the run's frames come seconds apart";
    EXPECT_GT(app().cpu_usage.smoothed(), 99.0f) << "a whole run at 100 % reads 100 %";
}

}  // namespace
}  // namespace quilvane::test
