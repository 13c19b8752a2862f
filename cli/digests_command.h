#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/argument_reader.h"

namespace quilvane {

// `quilvane-cli digests [--threads N]`: renders the benchmark image and prints its
// tile digests as the C++ initialiser list that engine/bench/reference_tile_digests.inc
// holds. `quilvane-cli digests --check K`: renders K tiles spread over the image,
// each alone, and compares them with the compiled-in table (a quick check of a
// build or a platform). Exit codes: 0 done (all match), 2 bad arguments, 3 a tile
// differs, 130 interrupted.
int run_digests_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The options of `digests`, with their help, and its usage line.
const std::vector<OptionSpec>& digests_option_specs();
// The command's usage, from command_usages().
std::string digests_usage();

}  // namespace quilvane
