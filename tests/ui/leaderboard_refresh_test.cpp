// The panel's Refresh against a scripted HTTPS server: which rankings it asks for.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fake_leaderboard.h"
#include "tests/ui/app_fixture.h"
#include "ui/leaderboard_panel.h"

namespace quilvane::test {
namespace {

// Started before the application record, which is handed its address.
struct ScriptedService {
    // Declared before the server, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    TestTrust trust;
    FakeLeaderboard server{trust};
};

// Bases are constructed left to right, so the server already exists when its endpoint is passed to
// AppFixture; with the bases swapped, the constructor would read an unbuilt server.
class LeaderboardRefreshTest : private ScriptedService, public AppFixture {
  protected:
    LeaderboardRefreshTest() : AppFixture(server.endpoint()) {
        // The two rankings name different CPUs, S and M, so an answer stored under the wrong mode
        // fails the test.
        server.answer(kGetSingle, 200, R"({"leaderboard":[{"cpu":"S","avg_score":2,"runs":1}]})");
        server.answer(kGetMulti, 200, R"({"leaderboard":[{"cpu":"M","avg_score":3,"runs":1}]})");
    }

    GuiHarness::Draw drawer() {
        return [this] { in_window([&] { draw_leaderboard_panel(app()); }, ImVec2(320, 600)); };
    }
    // A set, because the order in which the two requests arrive does not matter here; a repeated
    // request collapses into one entry.
    std::set<std::string> request_lines() {
        std::set<std::string> lines;
        for (const ReceivedRequest& request : server.server().requests()) {
            lines.insert(request.request_line());
        }
        return lines;
    }
    FakeLeaderboard& service() { return server; }
};

TEST_F(LeaderboardRefreshTest, RefreshRequestsBothRankingsAndShowsThem) {
    gui.frames(2, drawer());
    gui.click("Refresh", drawer());
    ASSERT_TRUE(service().wait_for_requests(2));
    app().leaderboard.stop_all();

    EXPECT_EQ(request_lines(), (std::set<std::string>{kGetSingle, kGetMulti}));
    // Asserted rather than expected, because indexing entry 0 of an empty list would be undefined.
    ASSERT_EQ(app().leaderboard.copy_entries(BenchMode::single).size(), 1u);
    EXPECT_EQ(app().leaderboard.copy_entries(BenchMode::single)[0].cpu, "S");
    ASSERT_EQ(app().leaderboard.copy_entries(BenchMode::multi).size(), 1u);
    EXPECT_EQ(app().leaderboard.copy_entries(BenchMode::multi)[0].cpu, "M");
    EXPECT_EQ(app().leaderboard.copy_fetch_error(), "");
}

}  // namespace
}  // namespace quilvane::test
