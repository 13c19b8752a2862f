#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "server/store/submission_store.h"

namespace quilvane {

// "quilvane-leaderboard admin [--db DATABASE] COMMAND …": the operator's commands against the
// same database the service uses. Returns the exit code: 0 done, 1 storage failure, 2 usage.
int run_admin(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

// One command against an open store (after --db is taken off).
int run_admin_command(ISubmissionStore& store, std::span<const std::string> arguments,
                      std::ostream& out, std::ostream& err);

std::string admin_usage_text();

}  // namespace quilvane
