#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/open_in_browser.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open first on PATH that writes the arguments it was given,
// one per line, to a file beside it.
class FakeOpener : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("quilvane-opener-" + std::to_string(random()));
        fs::create_directories(dir_);
        const fs::path script = dir_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                              << (dir_ / "args.tmp").string() << "\"\nmv \""
                              << (dir_ / "args.tmp").string() << "\" \"" << args_file().string()
                              << "\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        old_path_ = path != nullptr ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    fs::path args_file() const { return dir_ / "args.txt"; }
    // The arguments once the opener has run; it runs on its own, so wait for it.
    std::string received_arguments() const {
        for (int i = 0; i < 1000 && !fs::exists(args_file()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(args_file());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    std::string old_path_;
};

TEST_F(FakeOpener, TheUrlReachesTheOpenerAsOneArgumentUntouched) {
    const std::string url = "https://board.example/result/7?a=1&b=$(touch%20x);`id`|y";
    ASSERT_TRUE(open_in_browser(url));
    EXPECT_EQ(received_arguments(), url + "\n");
}

TEST_F(FakeOpener, ARefusedUrlStartsNothing) {
    EXPECT_FALSE(open_in_browser("file:///etc/passwd"));
    ASSERT_TRUE(open_in_browser("https://board.example/"));  // this one is the first to arrive
    EXPECT_EQ(received_arguments(), "https://board.example/\n");
}

}  // namespace
}  // namespace quilvane
