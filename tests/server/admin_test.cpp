/*
 * Drives the leaderboard's admin commands against a real store in a temporary directory. The
 * fixture stores two results from different networks and machines, and run passes one argument
 * list to run_admin_command and returns its exit code and both output streams. The tests cover
 * refusal of malformed commands, listing, hiding and exporting, and the action log. Since a
 * command changes the shared store, later steps of a test build on earlier ones.
 */
#include "server/admin_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "server/api/public_machine_id.h"
#include "test_support.h"

namespace quilvane {
namespace {

class AdminCommand : public testing::Test {
  protected:
    // The two results differ only in processor name, machine id and network, so each of these can
    // pick out one without the other. They get ids 1 and 2 in the fresh store. The first name
    // contains a comma and quotes to exercise CSV quoting.
    void SetUp() override {
        Submission submission;
        submission.cpu_name = "Ryzen, \"X\"";
        submission.score = 5000;
        submission.threads = 1;
        submission.score_version = kNewestScoreVersion;
        submission.time_seconds = 60.0;
        submission.valid = true;
        submission.machine_id = "m-1";
        store_->add(submission, "203.0.113.0/24", SubmitPolicy{1, 0, 100.0, 16, 48, 0},
                    test::long_deadline());
        submission.cpu_name = "Fake";
        submission.machine_id = "m-2";
        store_->add(submission, "198.51.100.0/24", SubmitPolicy{1, 0, 100.0, 16, 48, 0},
                    test::long_deadline());
    }

    // Exit code, standard output and standard error of one command.
    std::tuple<int, std::string, std::string> run(std::vector<std::string> arguments) {
        // String streams take the place of the process's output, so that tests can tell what goes
        // to standard output from what goes to standard error.
        std::ostringstream out;
        std::ostringstream err;
        const int code = run_admin_command(*store_, arguments, out, err);
        return {code, out.str(), err.str()};
    }

    // Declared before store_ because the database path is built from it. Members are destroyed in
    // reverse, so the store is closed before the directory object goes.
    test::TempDir dir_;
    std::unique_ptr<ISubmissionStore> store_ =
        open_submission_store((dir_.path() / "admin.db").string());
};

TEST_F(AdminCommand, RefusesMalformedCommandsWithUsage) {
    // The list covers a missing command, unknown words, counts and ids that are not positive
    // numbers, missing operands and names with control characters or broken UTF-8. Each must fail
    // with code 2 and print the usage on the error stream only.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"list", "0"},
        {"list", "ten"},
        {"hide", "cpu", "Fake"},
        {"hide", "submission", "abc"},
        {"hide", "processor"},
        {"hide", "network", "198.51.0.0/16"},  // matches nothing a result is stored with
        {"accept", "-3"},
        {"export", "xml"},
        {"approve"},
        // Control characters would reach the log and the operator's terminal as they are.
        {"approve", "Fake\x1b[2J"},
        {"approve", "Fake\nhide network 1.2.3.4"},
        {"hide", "processor", "Fake\r"},
        {"approve", "Fake\xc2\x9b"},  // a C1 control (CSI)
        {"approve", "Fake\xff"},      // no UTF-8
    };
    for (const auto& arguments : cases) {
        const auto [code, out, err] = run(arguments);
        EXPECT_EQ(code, 2) << testing::PrintToString(arguments);
        EXPECT_TRUE(out.empty());
        EXPECT_NE(err.find("usage: quilvane-leaderboard admin"), std::string::npos);
    }
    // Checked once after the whole list: if a single refused command had hidden or logged
    // something, one of these two would show it.
    EXPECT_EQ(store_->public_results(test::long_deadline()).size(), 2u) << "nothing was changed";
    EXPECT_TRUE(store_->action_log(test::long_deadline()).empty()) << "nothing was logged";
}

TEST_F(AdminCommand, ListsHidesByAddressAndExportsWithoutAddresses) {
    const auto [list_code, listed, list_err] = run({"list"});
    EXPECT_EQ(list_code, 0);
    EXPECT_NE(listed.find("2\t"), std::string::npos);
    // The tab-separated columns run from network and machine id through processor, type and score
    // to the state. The operator sees the network and the raw machine id here, which the exports
    // below must not show.
    EXPECT_NE(listed.find("198.51.100.0/24\tm-2\tFake\tsingle\t5000\tnew-name"), std::string::npos)
        << listed;

    // An address names its whole network.
    const auto [hide_code, hidden, hide_err] = run({"hide", "network", "198.51.100.42"});
    EXPECT_EQ(hide_code, 0) << hide_err;
    EXPECT_EQ(hidden,
              "hidden: 1 submission(s) of network 198.51.100.0/24; later ones are hidden too "
              "until restore\n");

    const auto [csv_code, csv, csv_err] = run({"export", "csv"});
    EXPECT_EQ(csv_code, 0);
    EXPECT_EQ(csv.find("Fake"), std::string::npos) << "hidden results are not public";
    // CSV doubles quotes inside a quoted field: the name Ryzen, "X" is written as "Ryzen, ""X""",
    // and the outer quotes also protect the comma.
    EXPECT_NE(csv.find("\"Ryzen, \"\"X\"\"\""), std::string::npos) << csv;
    EXPECT_EQ(csv.find("203.0.113"), std::string::npos) << "no network or address";
    const auto [json_code, json, json_err] = run({"export", "json"});
    const auto records = nlohmann::json::parse(json);
    // One of the two results is left, because the one hidden above is missing from the JSON export
    // as well.
    ASSERT_EQ(records.size(), 1u);
    // The id itself would let anyone send results as that machine: only its keyed hash.
    EXPECT_EQ(records[0]["machine_id"], public_machine_id(store_->machine_id_key(), "m-1"));
    EXPECT_EQ(json.find("\"m-1\""), std::string::npos);
    EXPECT_FALSE(records[0].contains("network"));
    EXPECT_EQ(json.find("203.0.113"), std::string::npos);

    const auto [log_code, log, log_err] = run({"log"});
    EXPECT_NE(log.find("hide network 198.51.100.0/24: 1 result(s) hidden"), std::string::npos)
        << log;
}

TEST_F(AdminCommand, HidingAMachineWarnsThatItsIdCanBeBorrowed) {
    const auto [code, out, err] = run({"hide", "machine", "m-2"});
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(out.find("hidden: 1 submission(s) of machine m-2;"), std::string::npos) << out;
    EXPECT_NE(out.find("anyone who learns it can send it too"), std::string::npos) << out;
    // This result is already hidden through its machine, which does not matter here: only the
    // wording for a processor is examined, and it must lack the warning about borrowed ids.
    const auto [other_code, other, other_err] = run({"hide", "processor", "Fake"});
    EXPECT_EQ(other.find("anyone who learns it"), std::string::npos)
        << "only machines are borrowed";
}

}  // namespace
}  // namespace quilvane
