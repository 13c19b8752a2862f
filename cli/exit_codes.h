#pragma once

namespace quilvane {

// The exit codes of quilvane-cli, the same for every command.
inline constexpr int kExitOk = 0;
// Something the user asked for could not be done: an image or the history not
// written, a server that failed to answer.
inline constexpr int kExitFailure = 1;
// The arguments were not understood; nothing was run.
inline constexpr int kExitBadArguments = 2;
// The processor computed a wrong image: its results cannot be trusted.
inline constexpr int kExitInvalidResult = 3;
// Ctrl-C (128 + SIGINT, as shells report it).
inline constexpr int kExitInterrupted = 130;

}  // namespace quilvane
