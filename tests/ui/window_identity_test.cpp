#include "ui/window_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "version/program_version.h"

namespace quilvane {
namespace {

// A build between releases has a version such as "2.0+412.g005896e1a2b3.dirty":
// the window still names only the release.
TEST(WindowIdentity, NamesTheReleaseWithoutTheBuildSuffix) {
    const std::string version(program_version());
    const std::string release = version.substr(0, version.find('+'));
    EXPECT_EQ(version_label(), std::string("v").append(release));
    EXPECT_EQ(version_label().find('+'), std::string::npos);
    EXPECT_EQ(window_title(), "Quilvane v2.0 - CPU Benchmark");
}

}  // namespace
}  // namespace quilvane
