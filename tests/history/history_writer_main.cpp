// Stands in for a command-line run in the tests of processes sharing one
// history: records COUNT finished runs one after another through the path
// quilvane-cli takes (record_finished_run), each saved at once.
//   history_writer FILE COUNT CPU
// Exit 0 when every run was saved.

#include <cstdlib>
#include <iostream>
#include <string>

#include "history/history_store.h"
#include "history/run_record.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: history_writer FILE COUNT CPU\n";
        return 2;
    }
    quilvane::HistoryStore store{std::string(argv[1])};
    store.load();
    const int count = std::atoi(argv[2]);
    for (int i = 1; i <= count; ++i) {
        quilvane::BenchResult result;
        result.type = quilvane::BenchMode::multi;
        result.score = i;
        result.time_seconds = 1.5;
        result.threads = 2;
        result.date = "2025-05-01T10:00:00";
        const quilvane::RunDestinations to{&store, {}, {}};
        if (quilvane::record_finished_run(result, argv[3], to) !=
            quilvane::RunRecordOutcome::recorded) {
            std::cerr << "run " << i << " not saved: " << store.save_failure() << '\n';
            return 1;
        }
    }
    return 0;
}
