/*
 * Turns a benchmark run into a history entry, stores it and passes it on. Both recorders drop a
 * run that run_counts rejects before anything is built, then append the entry and ask the store
 * whether the save failed. A finished run also gets energy figures and reaches the submit callback
 * even after a failed save; a scaling point gets neither.
 */
#include "history/run_record.h"

#include <cmath>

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

void set_run_energy(HistoryEntry& entry, std::optional<double> energy_joules) {
    // Cleared before the check, so a rejected value also removes figures set earlier.
    entry.energy_joules.reset();
    entry.average_watts.reset();
    entry.points_per_watt.reset();
    if (!energy_joules || !std::isfinite(*energy_joules) || *energy_joules < 0.0) {
        return;
    }
    entry.energy_joules = energy_joules;
    // With 500 J over 10 s and a score of 1000, this gives 50 W and 20 points per watt. Zero
    // joules give 0 W but no points per watt, which would divide by zero.
    if (entry.time_seconds > 0.0) {
        entry.average_watts = *energy_joules / entry.time_seconds;
        if (*entry.average_watts > 0.0) {
            entry.points_per_watt = entry.score / *entry.average_watts;
        }
    }
}

RunRecordOutcome record_finished_run(const BenchResult& result, const std::string& cpu,
                                     const RunDestinations& to,
                                     std::optional<double> energy_joules) {
    if (!run_counts(result)) {
        return RunRecordOutcome::not_counted;
    }
    HistoryEntry entry = history_entry_for(result, cpu);
    set_run_energy(entry, energy_joules);
    // Without a history this stays true, and the outcome is recorded.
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

RunRecordOutcome record_scaling_point(const BenchResult& result, const std::string& cpu,
                                      HistoryStore& history) {
    if (!run_counts(result)) {
        return RunRecordOutcome::not_counted;
    }
    HistoryEntry entry = history_entry_for(result, cpu);
    entry.type = EntryType::scaling;  // never a best score, never submitted
    history.append(entry);
    return history.save_failed() ? RunRecordOutcome::not_saved : RunRecordOutcome::recorded;
}

}  // namespace quilvane
