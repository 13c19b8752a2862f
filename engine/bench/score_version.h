#pragma once

namespace quilvane {

// The version of the workload a score measures. Scores of different versions do
// not compare, so every run carries it (history, --json, submissions) and the
// leaderboard ranks each version apart.
//
// Raise it whenever the rendered image changes (the reference tile digests) or
// the engine's speed on the standard tests changes by more than 1 %. Speed is
// decided with quilvane-bench-engine: run the build before and after the change
// alternately, several times each on the same idle machine, and compare the
// medians of the single-thread and all-thread throughputs.
//
// 1: every run recorded before versions existed (history entries without one).
// 2: the engine with the flattened eight-wide hierarchy, per-pixel camera lists,
//    floor column lists and the leaving-sphere skip (full single-core run
//    44-63 s where version 1 took 77-84 s on the same machine).
inline constexpr int kScoreVersion = 2;

}  // namespace quilvane
