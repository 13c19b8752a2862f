#pragma once

#include <string_view>

namespace quilvane {

// The version of this build, the same in every program and package made from
// it: the project's release number ("2.0"), followed in a build from a git
// checkout that is not exactly at that release's tag by the commits since the
// tag (or since the first commit while there is none) and the commit itself,
// with ".dirty" when the checkout had uncommitted changes:
// "2.0+412.g005896e1a2b3", "2.0+412.g005896e1a2b3.dirty".
std::string_view program_version();

}  // namespace quilvane
