// The power policy and core class readers against fixture trees laid out like sysfs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "sysinfo/core_classes.h"
#include "sysinfo/power_policy.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

// A fresh directory holding the given files (path under the root -> content).
class FixtureTree {
  public:
    explicit FixtureTree(const std::map<std::string, std::string>& files)
        : root_(fs::temp_directory_path() /
                ("quilvane-sysfs-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(root_);
        for (const auto& [path, content] : files) {
            fs::create_directories((root_ / path).parent_path());
            std::ofstream(root_ / path) << content;
        }
    }
    ~FixtureTree() { fs::remove_all(root_); }
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;
    std::string root() const { return root_.string(); }

  private:
    fs::path root_;
};

const std::string kCpufreq = "devices/system/cpu/cpu0/cpufreq/";

struct PolicyCase {
    const char* name;
    std::map<std::string, std::string> files;
    const char* note;  // empty: no note
};

const PolicyCase kPolicyCases[] = {
    {"no cpufreq says nothing", {}, ""},
    {"performance governor", {{kCpufreq + "scaling_governor", "performance\n"}}, ""},
    {"schedutil follows the load", {{kCpufreq + "scaling_governor", "schedutil\n"}}, ""},
    {"powersave with a balanced preference",
     {{kCpufreq + "scaling_governor", "powersave\n"},
      {kCpufreq + "energy_performance_preference", "balance_performance\n"}},
     "power policy: governor powersave, energy preference balance_performance (not "
     "performance)"},
    {"performance governor but a power preference",
     {{kCpufreq + "scaling_governor", "performance\n"},
      {kCpufreq + "energy_performance_preference", "power\n"}},
     "power policy: governor performance, energy preference power (not performance)"},
    {"conservative governor alone",
     {{kCpufreq + "scaling_governor", "conservative\n"}},
     "power policy: governor conservative (not performance)"},
};

TEST(PowerPolicy, NotedOnlyWhenKnownNotToBeThePerformanceOne) {
    for (const PolicyCase& c : kPolicyCases) {
        const FixtureTree tree(c.files);
        const PowerPolicy policy = read_linux_power_policy(tree.root());
        EXPECT_EQ(power_policy_note(policy), c.note) << c.name;
        EXPECT_EQ(policy.performance, std::string(c.note).empty()) << c.name;
    }
}

TEST(PowerPolicy, ListingNamesWhatIsKnown) {
    EXPECT_EQ(power_policy_text(PowerPolicy{}), "unknown");
    EXPECT_EQ(power_policy_text(PowerPolicy{"", "", "Balanced", false}), "power scheme Balanced");
}

struct ClassCase {
    const char* name;
    std::map<std::string, std::string> files;
    CoreClasses expected;
};

std::string cpu(int i, const char* file) {
    return "devices/system/cpu/cpu" + std::to_string(i) + "/" + file;
}

TEST(CoreClasses, ReadFromCapacitiesOrTopFrequencies) {
    const ClassCase cases[] = {
        {"nothing to read", {}, {0, 0}},
        {"equal capacities are one class",
         {{cpu(0, "cpu_capacity"), "1024\n"}, {cpu(1, "cpu_capacity"), "1024\n"}},
         {0, 0}},
        {"two big and three little",
         {{cpu(0, "cpu_capacity"), "1024\n"},
          {cpu(1, "cpu_capacity"), "1024\n"},
          {cpu(2, "cpu_capacity"), "446\n"},
          {cpu(3, "cpu_capacity"), "446\n"},
          {cpu(4, "cpu_capacity"), "446\n"}},
         {2, 3}},
        {"top frequencies when a capacity is missing",
         {{cpu(0, "cpu_capacity"), "1024\n"},
          {cpu(0, "cpufreq/cpuinfo_max_freq"), "5100000\n"},
          {cpu(1, "cpufreq/cpuinfo_max_freq"), "3800000\n"},
          {cpu(2, "cpufreq/cpuinfo_max_freq"), "3800000\n"}},
         {1, 2}},
        {"a processor without either gives no classes",
         {{cpu(0, "cpufreq/cpuinfo_max_freq"), "5100000\n"},
          {cpu(1, "cpufreq/cpuinfo_max_freq"), "garbage\n"}},
         {0, 0}},
    };
    for (const ClassCase& c : cases) {
        const FixtureTree tree(c.files);
        const CoreClasses got = read_linux_core_classes(tree.root());
        EXPECT_EQ(got.performance, c.expected.performance) << c.name;
        EXPECT_EQ(got.efficiency, c.expected.efficiency) << c.name;
    }
}

}  // namespace
}  // namespace quilvane
