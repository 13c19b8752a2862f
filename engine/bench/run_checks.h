#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/bench/bench_config.h"

namespace quilvane {

// Other programs' share of the processors while a run rendered, and whether it is
// enough to have moved the score.
struct OtherLoad {
    double percent = 0.0;  // of one logical processor: 100 is one processor's worth
    bool busy = false;
};

// A single-core run shares its processor's caches, memory bandwidth and boost
// budget with everything else, so little load moves it; 5 % of a processor sits
// above an idle desktop's background (about 1 %) and well below what shows in the
// score.
inline constexpr double kSingleBusyPercent = 5.0;
// A multi-core run uses every processor, so whatever other programs take is taken
// from it: 3 % of the machine costs about 3 % of the score, four times the spread
// of repeated clean runs (CV 0.8 %).
inline constexpr double kMultiBusyMachinePercent = 3.0;

// The machine's times are counted in scheduler ticks (10 ms per processor on
// Linux), so a shorter render could show a whole tick per processor as load.
inline constexpr double kShortestJudgedSeconds = 2.0;

// Judges the processor time other programs used during a render of
// `elapsed_seconds`: the machine's busy time minus this process's, over the same
// interval. A run on one thread is held to the single-core threshold, any other to
// the machine's share over `logical_processors`. Nothing for a render too short to
// tell.
std::optional<OtherLoad> judge_other_load(double machine_busy_seconds, double own_cpu_seconds,
                                          double elapsed_seconds, std::int32_t threads,
                                          std::int32_t logical_processors);

// What a run's timer is checked against.
struct TimerEvidence {
    double elapsed_seconds = 0.0;     // the run's own timer
    double worker_cpu_seconds = 0.0;  // processor time of all its workers together
    std::int32_t threads = 1;
    std::optional<double> wall_seconds;  // the system's wall clock over the same render
};

// False when the elapsed time is impossible for the work done: shorter than the
// workers' processor time spread over the threads, or shorter than the wall clock
// says, each beyond a small tolerance.
bool timer_check_passes(const TimerEvidence& evidence);

}  // namespace quilvane

namespace quilvane {

// False for a run whose image was found wrong or whose timer failed its check: it
// measures nothing, so it is shown but never kept or submitted. A run without an
// image check (no reference) counts; a busy run counts, flagged.
bool run_counts(const BenchResult& result);

// "busy: other programs used 48 % of a logical processor", with the machine's share
// first for a multi-threaded run; empty for a run that was not busy.
std::string busy_text(const BenchResult& result, std::int32_t logical_processors);

}  // namespace quilvane
