// The power policy and core class readers against fixture trees laid out like sysfs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sysinfo/core_classes.h"
#include "sysinfo/package_energy.h"
#include "sysinfo/power_policy.h"

namespace quilvane {
namespace {

namespace fs = std::filesystem;

// A fresh directory holding the given files (path under the root -> content).
class FixtureTree {
  public:
    // The root is created before the loop so that an empty map still yields an existing directory.
    // The random suffix gives each tree its own place under the shared temporary directory.
    explicit FixtureTree(const std::map<std::string, std::string>& files)
        : root_(fs::temp_directory_path() /
                ("quilvane-sysfs-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(root_);
        // Parent directories come first because an output stream does not create them. Each stream
        // is a temporary that closes at the end of its statement, so the content is on disk before
        // a reader opens the file.
        for (const auto& [path, content] : files) {
            fs::create_directories((root_ / path).parent_path());
            std::ofstream(root_ / path) << content;
        }
    }
    ~FixtureTree() { fs::remove_all(root_); }
    // The destructor removes the directory, so a copy would delete the tree while the other object
    // still used it.
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;
    std::string root() const { return root_.string(); }

  private:
    fs::path root_;
};

// Relative to the fixture root, with a trailing slash so that an attribute name can be appended
// directly. It must stay above kPolicyCases, whose paths are built from it during the same
// in-order initialisation.
const std::string kCpufreq = "devices/system/cpu/cpu0/cpufreq/";

// One tree and the note expected from it; the note also settles the expected performance flag.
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

// A tree with no cpufreq files counts as performance, because a note needs evidence to the
// contrary. The energy preference can overrule the governor: performance with a preference of
// power still gets a note.
TEST(PowerPolicy, NotedOnlyWhenKnownNotToBeThePerformanceOne) {
    for (const PolicyCase& c : kPolicyCases) {
        const FixtureTree tree(c.files);
        const PowerPolicy policy = read_linux_power_policy(tree.root());
        EXPECT_EQ(power_policy_note(policy), c.note) << c.name;
        // An empty note stands for a policy that passes as the performance one, so the flag and
        // the note must always agree.
        EXPECT_EQ(policy.performance, std::string(c.note).empty()) << c.name;
    }
}

// Only the end of the line is trimmed: the blank and carriage return after powersave go, while the
// blank before power stays. An empty file and an empty first line both read as an empty value.
TEST(PowerPolicy, AnAttributeIsItsFilesFirstLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"powersave\n", "powersave"},
        {"powersave \r\n", "powersave"},
        {"performance\nsecond line\n", "performance"},
        {"", ""},
        {"\n", ""},
        {" power", " power"},
    };
    for (const auto& [file, value] : cases) {
        EXPECT_EQ(sysfs_attribute(file), value) << '"' << file << '"';
    }
}

TEST(PowerPolicy, ListingNamesWhatIsKnown) {
    EXPECT_EQ(power_policy_text(PowerPolicy{}), "unknown");
    // Empty strings are left out of the text, so only the scheme name appears.
    EXPECT_EQ(power_policy_text(PowerPolicy{"", "", "Balanced", false}), "power scheme Balanced");
}

// In the expected pair the performance count comes first and the efficiency count second. A pair
// of zeros means that no two classes were told apart, not that there are no processors.
struct ClassCase {
    const char* name;
    std::map<std::string, std::string> files;
    CoreClasses expected;
};

std::string cpu(int i, const char* file) {
    return "devices/system/cpu/cpu" + std::to_string(i) + "/" + file;
}

// Capacities are used only if every processor has one. In the fourth case cpu1 and cpu2 lack
// theirs, so the 1024 of cpu0 is dropped and the top frequencies decide: one processor at 5100000
// above two at 3800000 gives {1, 2}. If the frequencies are incomplete too, the result is {0, 0}.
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

// Blanks before the number are skipped, but letters attached to it or a plus sign reject the whole
// text rather than yielding a partial value. A minus sign is accepted. 9223372036854775808 is one
// more than the largest signed 64-bit value, so it gives no rating instead of a clamped one.
TEST(CoreClasses, ARatingIsTheFilesFirstWholeNumber) {
    const struct {
        const char* file;
        std::optional<std::int64_t> rating;
    } cases[] = {
        {"1024\n", 1024},
        {" \t446 \n", 446},
        {"5100000\nmore", 5100000},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"+5\n", std::nullopt},
        {"12abc\n", std::nullopt},
        {"9223372036854775808\n", std::nullopt},  // past 64 bits
        {"-1\n", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_core_rating(c.file), c.rating) << '"' << c.file << '"';
    }
}

// ARM machines whose sysfs rates no processor (servers on ACPI, virtual machines):
// /proc/cpuinfo's core designs tell the classes apart.
std::string arm_cpuinfo(const std::vector<const char*>& parts) {
    std::string text;
    // The index serves as the processor number, and the empty line ends each processor's block as
    // in /proc/cpuinfo.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += "processor\t: " + std::to_string(i) +
                "\nCPU implementer\t: 0x41\nCPU architecture: 8\nCPU part\t: " + parts[i] +
                "\nCPU revision\t: 0\n\n";
    }
    return text;
}

// The last case fixes the precedence: parts 0xd05 and 0xd0b are different classes in the first
// case, yet equal capacities in sysfs already answer {0, 0} and the parts are not consulted.
TEST(CoreClasses, FromArmCoreDesignsWhereSysfsRatesNone) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<const char*> parts;
        CoreClasses expected;
    };
    // These processors exist in the tree but have neither a capacity nor a top frequency, which
    // leaves the cpuinfo text as the only source.
    const std::map<std::string, std::string> unrated = {
        {cpu(0, "online"), "1\n"}, {cpu(1, "online"), "1\n"}, {cpu(2, "online"), "1\n"}};
    const Case cases[] = {
        {"four A55 and two A76",
         {},
         {"0xd05", "0xd05", "0xd05", "0xd05", "0xd0b", "0xd0b"},
         {2, 4}},
        {"one X1 above three A78", unrated, {"0xd41", "0xd41", "0xd41", "0xd44"}, {1, 3}},
        {"Neoverse N1 cores are all alike", unrated, {"0xd0c", "0xd0c", "0xd0c"}, {0, 0}},
        {"capacities come first",
         {{cpu(0, "cpu_capacity"), "1024\n"}, {cpu(1, "cpu_capacity"), "1024\n"}},
         {"0xd05", "0xd0b"},
         {0, 0}},
    };
    for (const Case& c : cases) {
        const FixtureTree tree(c.files);
        const CoreClasses got = read_linux_core_classes(tree.root(), arm_cpuinfo(c.parts));
        EXPECT_EQ(got.performance, c.expected.performance) << c.name;
        EXPECT_EQ(got.efficiency, c.expected.efficiency) << c.name;
    }
}

// Energy counters before and after a run, as the powercap tree holds them.
struct EnergyCase {
    const char* name;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;  // overwrites, after start()
    // Without a value, the reason is expected in unavailable; with one, that string is expected to
    // be empty.
    std::optional<double> joules;
    std::string unavailable;  // with the fixture root in place of "ROOT"
};

const std::string kZone0 = "class/powercap/intel-rapl:0/";
const std::string kZone1 = "class/powercap/intel-rapl:1/";

// Counters are in microjoules. One package: 43500000 - 1000000 = 42500000, or 42.5 J. Across a
// wrap, the distance to the range is added to the new reading: 262143328850 - 262140000000 =
// 3328850, plus 6671150 makes 10000000, or 10 J. With two packages, 2 J and 3 J add up to 5 J, and
// the 900 J of the sub-zone 0:0 stay out.
TEST(PackageEnergy, JoulesAcrossWrapsOrWhyNot) {
    const EnergyCase cases[] = {
        {"no powercap at all", {}, {}, std::nullopt, "n/a (no package energy counter)"},
        {"one package",
         {{kZone0 + "energy_uj", "1000000\n"}, {kZone0 + "max_energy_range_uj", "262143328850\n"}},
         {{kZone0 + "energy_uj", "43500000\n"}},
         42.5,
         ""},
        {"a wrap past the range",
         {{kZone0 + "energy_uj", "262140000000\n"},
          {kZone0 + "max_energy_range_uj", "262143328850\n"}},
         {{kZone0 + "energy_uj", "6671150\n"}},
         10.0,
         ""},
        {"two packages add up, their sub-zones do not count",
         {{kZone0 + "energy_uj", "0\n"},
          {kZone1 + "energy_uj", "0\n"},
          {"class/powercap/intel-rapl:0:0/energy_uj", "0\n"}},
         {{kZone0 + "energy_uj", "2000000\n"},
          {kZone1 + "energy_uj", "3000000\n"},
          {"class/powercap/intel-rapl:0:0/energy_uj", "900000000\n"}},
         5.0,
         ""},
    };
    for (const EnergyCase& c : cases) {
        const FixtureTree tree(c.before);
        PowercapEnergyMeter meter(tree.root());
        meter.start();
        for (const auto& [path, content] : c.after) {
            // Opening the stream truncates the file, so the new count replaces the old one. This
            // has to happen between start() and stop(), as the figure is the difference between
            // the two readings.
            std::ofstream(fs::path(tree.root()) / path) << content;
        }
        const EnergyFigure figure = meter.stop();
        // This check must stop the test on a mismatch, since the optional is dereferenced below.
        ASSERT_EQ(figure.joules.has_value(), c.joules.has_value()) << c.name;
        if (c.joules) {
            EXPECT_NEAR(*figure.joules, *c.joules, 1e-9) << c.name;
        }
        EXPECT_EQ(figure.unavailable, c.unavailable) << c.name;
    }
}

// The path energy_uj/locked makes FixtureTree create energy_uj as a directory. The counter is then
// present but unreadable, which must be reported differently from a tree with no counter, and
// never as 0 J.
TEST(PackageEnergy, AnUnreadableCounterNeedsPermissionNotZero) {
    // A directory where the counter should be reads like a file root may not open.
    const FixtureTree tree(
        {{kZone0 + "max_energy_range_uj", "262143328850\n"}, {kZone0 + "energy_uj/locked", ""}});
    PowercapEnergyMeter meter(tree.root());
    meter.start();
    const EnergyFigure figure = meter.stop();
    EXPECT_FALSE(figure.joules.has_value());
    EXPECT_EQ(figure.unavailable, "n/a (needs permission to read " +
                                      (fs::path(tree.root()) / kZone0).string() + "energy_uj)");
    // With no joules to work from, the text is the reason alone, and the seconds and points go
    // unused.
    EXPECT_EQ(energy_text(figure, 30.0, 10000), figure.unavailable);
}

// 1200 J over 30 s is 40 W, and 10000 points divided by 40 W is 250 points per watt.
TEST(PackageEnergy, TextGivesJoulesWattsAndPointsPerWatt) {
    EXPECT_EQ(energy_text({1200.0, ""}, 30.0, 10000),
              "1200.0 J, 40.0 W average, 250.0 points per watt");
}

}  // namespace
}  // namespace quilvane
