#include "history/run_record.h"

namespace quilvane {

HistoryEntry history_entry_for(const BenchResult& result, const std::string& cpu) {
    HistoryEntry entry;
    entry.date = result.date;
    entry.cpu = cpu;
    entry.type = entry_type_of(result.type);
    entry.score = result.score;
    entry.time_seconds = result.time_seconds;
    entry.threads = result.threads;
    entry.other_load_percent = result.other_load_percent;
    entry.busy = result.busy;
    return entry;
}

bool run_counts(const BenchResult& result) {
    return (!result.valid.has_value() || *result.valid) && result.timer_ok;
}

RunRecordOutcome record_finished_run(const BenchResult& result, const std::string& cpu,
                                     const RunDestinations& to) {
    if (!run_counts(result)) {
        return RunRecordOutcome::not_counted;
    }
    const HistoryEntry entry = history_entry_for(result, cpu);
    bool saved = true;
    if (to.history != nullptr) {
        to.history->append(entry);
        saved = !to.history->save_failed();
        if (!saved && to.lost_save) {
            to.lost_save(*to.history);
        }
    }
    if (to.submit) {
        to.submit(entry, result);
    }
    return saved ? RunRecordOutcome::recorded : RunRecordOutcome::not_saved;
}

}  // namespace quilvane
