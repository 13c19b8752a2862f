#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "tests/ui/gui_harness.h"
#include "tests/ui/test_run_config.h"
#include "ui/app_state.h"

namespace quilvane::test {

// An AppState with its history in a fresh directory and a leaderboard server
// that refuses connections, plus a GUI context to draw it in.
class AppFixture : public ::testing::Test {
  protected:
    // `leaderboard`: the service the client talks to; by default one that refuses
    // connections.
    explicit AppFixture(LeaderboardEndpoint leaderboard = LeaderboardEndpoint{"127.0.0.1", 1, ""}) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("quilvane-ui-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        app_ = std::make_unique<AppState>(history_path(), std::move(leaderboard));
        app_->system_info.cpu_name = "Test CPU";
        use_slow_runs(*app_, false);
    }
    ~AppFixture() override {
        app_->runner.request_cancel();
        app_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string history_path() const { return (dir_ / "history.json").string(); }
    AppState& app() { return *app_; }

    // Draws frames until `done` holds, at most for a generous time.
    bool frames_until(const std::function<bool()>& done, const GuiHarness::Draw& draw) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            gui.frame(draw);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Waits, drawing nothing, until the run in progress has ended.
    void wait_for_run_end() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app_->runner.running.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    GuiHarness gui;

  private:
    std::filesystem::path dir_;
    std::unique_ptr<AppState> app_;
};

inline HistoryEntry history_entry(EntryType type, std::int32_t score, std::string date) {
    HistoryEntry entry;
    entry.date = std::move(date);
    entry.cpu = "Test CPU";
    entry.type = type;
    entry.score = score;
    entry.time_seconds = 12.34;
    entry.threads = type == EntryType::single ? 1 : 8;
    return entry;
}

}  // namespace quilvane::test
