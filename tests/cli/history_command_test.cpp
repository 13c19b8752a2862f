#include "cli/history_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "history/history_format.h"
#include "history/history_store.h"
#include "temp_dir.h"

namespace quilvane {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

HistoryEntry run(EntryType type, std::int32_t score, double seconds, const char* date) {
    HistoryEntry e;
    e.date = date;
    e.cpu = "Test CPU";
    e.type = type;
    e.score = score;
    e.time_seconds = seconds;
    e.threads = 2;
    return e;
}

struct Output {
    int code = -1;
    std::string out;
    std::string err;
};

class HistoryCommandTest : public ::testing::Test {
  protected:
    Output history(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        Output result;
        result.code = run_history_command(args, path, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    TempDir dir;
    std::string path = dir.file("history.json");
};

TEST_F(HistoryCommandTest, ListsNewestFirstWithTheBestScorePerType) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 1200, 250.04, "2025-01-30T08:00:00"));
    store.append(run(EntryType::multi, 811, 369.5, "2025-01-31T09:15:42"));
    store.append(run(EntryType::single, 1234, 86.8, "2025-02-01T10:00:00"));
    store.append(run(EntryType::scaling, 5, 1.0, "short"));

    const Output result = history({});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    const std::string expected_rows =
        "   #  Type    Score       Time  Date\n"
        "   4  SCL         5       1.0s  short\n"
        "   3  SC       1234      86.8s  2025-02-01\n"
        "   2  MC        811     369.5s  2025-01-31\n"
        "   1  SC       1200     250.0s  2025-01-30\n"
        "\n"
        "Best single: 1234\n"
        "Best multi: 811\n"
        "Best scaling: 5\n";
    EXPECT_NE(result.out.find(expected_rows), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(path), std::string::npos) << "names the file it read";
}

TEST_F(HistoryCommandTest, OlderScoreVersionsAreMarkedAndLeftOutOfTheBest) {
    HistoryStore store(path);
    HistoryEntry old = run(EntryType::single, 9000, 33.3, "2024-05-01T08:00:00");
    old.score_version = 1;
    store.append(old);
    store.append(run(EntryType::single, 1234, 86.8, "2025-02-01T10:00:00"));

    const Output result = history({});
    const std::string expected_rows =
        "   2  SC       1234      86.8s  2025-02-01\n"
        "   1  SC       9000      33.3s  2024-05-01  (score version 1, not compared)\n"
        "\n"
        "Best single: 1234\n";
    EXPECT_NE(result.out.find(expected_rows), std::string::npos) << result.out;
}

// A run measured beside other programs is shown as busy in every form and is
// never the command line's best, however high it scored.
TEST_F(HistoryCommandTest, BusyRunsAreMarkedAndNeverTheBest) {
    HistoryStore store(path);
    HistoryEntry busy = run(EntryType::multi, 990, 300.0, "2025-02-02T10:00:00");
    busy.busy = true;
    busy.other_load_percent = 80.0;
    store.append(run(EntryType::multi, 811, 369.5, "2025-01-31T09:15:42"));
    store.append(busy);

    const Output text = history({});
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("   2  MC        990     300.0s  2025-02-02  busy\n"
                            "   1  MC        811     369.5s  2025-01-31\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Best multi: 811\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("marked busy"), std::string::npos) << text.out;
    EXPECT_NE(history({"--csv"}).out.find(",990,300.000,2,Test CPU,1920,1080,128,true\n"),
              std::string::npos);
    const std::string json = history({"--json"}).out;
    EXPECT_EQ(json.find("\"busy\": true"), json.rfind("\"busy\": true")) << json;
    EXPECT_NE(json.find("\"busy\": true"), std::string::npos) << json;
}

TEST_F(HistoryCommandTest, EmptyHistorySaysSo) {
    const Output result = history({});
    EXPECT_EQ(result.code, 0);
    EXPECT_NE(result.out.find("No results yet\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Best"), std::string::npos);
}

TEST_F(HistoryCommandTest, JsonPrintsTheFileFormat) {
    HistoryStore store(path);
    store.append(run(EntryType::multi, 811, 369.5, "2025-01-31T09:15:42"));
    const Output result = history({"--json"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, serialize_history(store.entries(), "\n") + "\n");
}

// An empty list or export would read as "no runs": every form says what is
// wrong on stderr, prints nothing and exits with 1.
TEST_F(HistoryCommandTest, UnreadableFileIsReportedAndLeftAlone) {
    write_file(path, "not json");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--json"},
          std::vector<std::string>{"--csv"}}) {
        const Output result = history(args);
        EXPECT_EQ(result.code, 1) << args.size();
        EXPECT_EQ(result.out, "") << args.size();
        EXPECT_NE(result.err.find("could not be read"), std::string::npos) << result.err;
        EXPECT_EQ(read_file(path), "not json");
    }
}

// The warning says what is wrong with the file and where its runs will be kept.
TEST_F(HistoryCommandTest, UnreadableFileWarningNamesTheCause) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "the file is empty"},
        {"\n  \n", "the file holds only blank space"},
        {"{\"runs\": [{\"score\": 1", "the file is not valid JSON (damaged or cut short)"},
        {"{\"runs\": 5}", "the file is JSON but not a results history"},
        {"{\"runs\": [{\"type\": \"single\"}, {\"type\": \"stress\"}]}",
         "run 2 has the type \"stress\", which this version does not know"},
    };
    for (const auto& [content, cause] : cases) {
        write_file(path, content);
        const Output result = history({});
        EXPECT_EQ(result.err, "quilvane-cli history: " + path + " could not be read (" + cause +
                                  "); it is left as it is and, at the next save, kept as " + path +
                                  ".unreadable-<date>-<time> beside a new history\n");
        EXPECT_EQ(read_file(path), content);
    }
}

TEST_F(HistoryCommandTest, BadArgumentGivesOneLineAndTheUsage) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--jsn"}, "unknown argument '--jsn'; did you mean --json?"},
        {{"--json", "extra"}, "unknown argument 'extra'"},
        {{"--everything"}, "unknown argument '--everything'"},
    };
    for (const auto& [args, line] : cases) {
        const Output result = history(args);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "quilvane-cli history: " + line +
                                  "\nusage: quilvane-cli history [--json | --csv] | delete N\n");
    }
}

TEST_F(HistoryCommandTest, HelpPrintsTheUsage) {
    const Output result = history({"--help"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, "usage: quilvane-cli history [--json | --csv] | delete N\n");
}

TEST_F(HistoryCommandTest, CsvExportsEveryRunOldestFirst) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 1200, 250.04, "2025-01-30T08:00:00"));
    HistoryEntry quoted = run(EntryType::multi, 811, 369.5, "2025-01-31T09:15:42");
    quoted.cpu = "Vendor \"Fast\", 8 cores";
    quoted.busy = true;
    store.append(quoted);
    const Output result = history({"--csv"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(
        result.out,
        "number,date,type,score,time_seconds,threads,cpu,width,height,samples,busy\n"
        "1,2025-01-30T08:00:00,single,1200,250.040,2,Test CPU,1920,1080,128,false\n"
        "2,2025-01-31T09:15:42,multi,811,369.500,2,\"Vendor \"\"Fast\"\", 8 cores\",1920,1080,"
        "128,true\n");
    EXPECT_EQ(history({"--csv", "--json"}).code, 2);
}

// `history delete N` removes the run the table numbers N, and only a real one.
TEST_F(HistoryCommandTest, DeleteRemovesTheNumberedRunOnly) {
    HistoryStore store(path);
    store.append(run(EntryType::single, 1200, 250.0, "2025-01-30T08:00:00"));
    store.append(run(EntryType::multi, 811, 369.5, "2025-01-31T09:15:42"));
    store.append(run(EntryType::single, 1234, 86.8, "2025-02-01T10:00:00"));
    const std::string before = read_file(path);
    const std::vector<std::string> refused[] = {
        {"delete"}, {"delete", "0"}, {"delete", "4"}, {"delete", "x"}, {"delete", "1", "2"}};
    for (const std::vector<std::string>& args : refused) {
        EXPECT_EQ(history(args).code, 2) << args.size();
        EXPECT_EQ(read_file(path), before);
    }
    const Output deleted = history({"delete", "2"});
    EXPECT_EQ(deleted.code, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "Deleted run 2 (multi, score 811, 2025-01-31T09:15:42)\n");
    HistoryStore after(path);
    after.load();
    ASSERT_EQ(after.entries().size(), 2u);
    EXPECT_EQ(after.entries()[0].score, 1200);
    EXPECT_EQ(after.entries()[1].score, 1234);

    write_file(path, "not json");  // an unreadable history is never rewritten
    EXPECT_EQ(history({"delete", "1"}).code, 1);
    EXPECT_EQ(read_file(path), "not json");
}

}  // namespace
}  // namespace quilvane
