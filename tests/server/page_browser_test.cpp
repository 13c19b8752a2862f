// The public page in a real headless Chromium: a screenshot kept as a build artifact and the
// page's DOM checked for names that would run as markup if they were not escaped.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "server_client.h"
#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";

std::string chromium_command(const fs::path& profile, const std::string& action,
                             const std::string& url, const std::string& window_size = "1280,800") {
    // The test CA is not in Chromium's store; the certificate check is exercised by the other
    // tests, so the browser alone skips it. A page taller than the window would draw a
    // vertical scroll bar at the right edge, which is not content running past it.
    return std::string(kChromium) +
           " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
           " --disable-background-networking --disable-component-update --disable-sync"
           " --ignore-certificate-errors --hide-scrollbars --user-data-dir='" +
           profile.string() + "' --window-size=" + window_size + " " + action + " " + url;
}

// Below the header's full-width rule, the rightmost columns of a screenshot hold nothing but
// the page's background (#0d0d0d) when no panel or text runs past the window's right edge.
bool right_edge_is_background(const fs::path& screenshot, int height, const fs::path& work) {
    constexpr int kBelowHeader = 120;
    const fs::path colours = work / "edge.txt";
    const std::string command =
        "convert '" + screenshot.string() + "' -gravity SouthEast -crop 6x" +
        std::to_string(height - kBelowHeader) + "+0+0 +repage -unique-colors txt:- >'" +
        colours.string() + "' 2>/dev/null";
    if (test::run_command(command) != 0) {
        ADD_FAILURE() << "ImageMagick could not read " << screenshot;
        return false;
    }
    const std::string text = test::read_file(colours);
    std::size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n';
    }
    // A header line and one colour.
    EXPECT_EQ(lines, 2u) << text;
    return lines == 2 && text.find("#0D0D0D") != std::string::npos;
}

TEST(LeaderboardPageInBrowser, ShowsBothRankingsWithHostileNamesEscaped) {
    if (!fs::exists(kChromium)) {
        GTEST_SKIP() << "Chromium is not installed (" << kChromium
                     << "); install the chromium package to run this test";
    }
    test::TempDir dir;
    const test::TestCertificates certs = test::make_test_certificates(dir.path());
    const int port = test::free_loopback_port();
    auto arguments = test::https_arguments(port, certs, (dir.path() / "page.db").string());
    test::ServerProcess server(arguments, dir.path() / "server.log");
    ASSERT_TRUE(server.wait_until_listening(port, 10s)) << server.log();

    auto client = test::https_client(port, certs);
    const std::vector<std::tuple<std::string, int, int, std::string>> runs = {
        {"AMD Ryzen 9 7950X 16-Core Processor", 1342, 1, "single"},
        {"AMD Ryzen 9 7950X 16-Core Processor", 1360, 1, "single"},
        {"Intel(R) Core(TM) i9-14900K", 1401, 1, "single"},
        {"<img src=x onerror=\"document.title='pwned'\">", 1200, 1, "single"},
        {"Apple M3 & <b>friends</b>", 999, 1, "single"},
        {"AMD Ryzen 9 7950X 16-Core Processor", 24100, 32, "multi"},
        {"Intel(R) Core(TM) i9-14900K", 22800, 32, "multi"},
        {"<script>document.title='pwned'</script>", 15000, 8, "multi"},
        {"Intel(R) Xeon(R) w9-3495X", 61000, 112, "multi"},
        {"AMD Ryzen Threadripper PRO 7995WX 96-Cores", 70000, 192, "multi"},
        {"Averyveryverylongprocessornamewithoutanyblanksatalltotestwrapping", 500, 2, "multi"},
    };
    for (const auto& [cpu, score, threads, type] : runs) {
        const auto reply = client->Post(
            "/api.php", test::submission_body(cpu, score, threads, type), "application/json");
        ASSERT_TRUE(reply);
        ASSERT_TRUE(test::accepted(reply->body)) << cpu << ": " << reply->body;
    }
    // Four-key results, as the first release's clients send, form the unversioned ranking.
    const std::string url = "https://localhost:" + std::to_string(port) + "/?version=unversioned";

    const fs::path dom_file = dir.path() / "dom.html";
    ASSERT_EQ(test::run_command(chromium_command(dir.path() / "profile-dom", "--dump-dom", url) +
                                " >'" + dom_file.string() + "' 2>/dev/null"),
              0);
    const std::string dom = test::read_file(dom_file);
    EXPECT_NE(dom.find("<title>Quilvane Leaderboard</title>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("pwned</title>"), std::string::npos);
    EXPECT_EQ(dom.find("<img"), std::string::npos) << "a name became an element";
    EXPECT_EQ(dom.find("<script"), std::string::npos) << "a name became a script";
    EXPECT_EQ(dom.find("<b>friends"), std::string::npos);
    EXPECT_NE(dom.find("&lt;img src=x onerror=\"document.title='pwned'\"&gt;"), std::string::npos);
    EXPECT_NE(dom.find("&lt;script&gt;document.title='pwned'&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(dom.find("Apple M3 &amp; &lt;b&gt;friends&lt;/b&gt;"), std::string::npos);
    // Single-core: Intel 1401, then AMD 1351 (mean of two runs), then the hostile name.
    const auto intel = dom.find("Intel(R) Core(TM) i9-14900K");
    const auto amd = dom.find("AMD Ryzen 9 7950X");
    ASSERT_NE(intel, std::string::npos);
    ASSERT_NE(amd, std::string::npos);
    EXPECT_LT(intel, amd);
    EXPECT_NE(dom.find(">1,351<"), std::string::npos);
    EXPECT_LT(dom.find("SINGLE-CORE"), dom.find("MULTI-CORE"));

    // Desktop width, and a phone held upright: the rankings stack and nothing runs off the
    // right edge (no sideways scrolling).
    struct Shot {
        std::string name;
        int width;
        int height;
    };
    const std::vector<Shot> shots = {{"leaderboard-page.png", 1280, 800},
                                     {"leaderboard-page-390px.png", 390, 1400}};
    for (const auto& [name, width, height] : shots) {
        const std::string window_size = std::to_string(width) + "," + std::to_string(height);
        SCOPED_TRACE(name);
        const fs::path screenshot = fs::path(QUILVANE_ARTIFACT_DIR) / name;
        fs::remove(screenshot);
        ASSERT_EQ(test::run_command(chromium_command(dir.path() / ("profile-" + name),
                                                     "--screenshot='" + screenshot.string() + "'",
                                                     url, window_size) +
                                    " >/dev/null 2>&1"),
                  0);
        ASSERT_TRUE(fs::exists(screenshot));
        EXPECT_GT(fs::file_size(screenshot), 10000u) << "the screenshot looks empty";
        EXPECT_TRUE(right_edge_is_background(screenshot, height, dir.path()))
            << "something runs past the right edge at " << window_size;
        std::cout << "screenshot: " << screenshot.string() << "\n";
    }
}

}  // namespace
}  // namespace quilvane
