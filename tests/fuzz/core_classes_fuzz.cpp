// The core class reader, fed any bytes: /proc/cpuinfo, then each processor's cpu_capacity and
// cpufreq/cpuinfo_max_freq files in turn (all split at 0x1e).
//
// Properties: the two classes are both empty or both present, and then they count every
// processor that was rated; the classes do not depend on the processors' order; a rating
// printed and re-read is equal, whatever blanks surround it; the listing's numbers read back
// as the classes; the classes are the same when read again.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sysinfo/arm_cpu_parts.h"
#include "sysinfo/core_classes.h"

namespace quilvane {
namespace {

bool same(const CoreClasses& a, const CoreClasses& b) {
    return a.performance == b.performance && a.efficiency == b.efficiency;
}

bool all_rated(const std::vector<std::string>& files) {
    return !files.empty() && std::all_of(files.begin(), files.end(), [](const std::string& f) {
        return parse_core_rating(f).has_value();
    });
}

void check_rating(const std::string& file) {
    const auto rating = parse_core_rating(file);
    if (!rating) {
        return;
    }
    const std::string printed = std::to_string(*rating);
    FUZZ_CHECK(parse_core_rating(printed) == rating, "a rating that re-reads apart");
    FUZZ_CHECK(parse_core_rating(" \t" + printed + "\n") == rating, "blanks that change it");
    FUZZ_CHECK(parse_core_rating(file + "\n") == rating, "a line end that changes it");
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    const std::vector<std::string> files = fuzz::split_files(fuzz::as_text(data, size));
    const std::string& cpuinfo = files[0];
    std::vector<std::string> capacities;
    std::vector<std::string> top_frequencies;
    for (std::size_t i = 1; i < files.size(); ++i) {
        (i % 2 == 1 ? capacities : top_frequencies).push_back(files[i]);
        check_rating(files[i]);
    }
    const CoreClasses classes = core_classes_from(capacities, top_frequencies, cpuinfo);

    FUZZ_CHECK(classes.performance >= 0 && classes.efficiency >= 0, "a negative count");
    FUZZ_CHECK((classes.performance == 0) == (classes.efficiency == 0), "a class alone");
    if (classes.performance > 0) {
        const std::size_t rated = all_rated(capacities) ? capacities.size()
                                  : all_rated(top_frequencies)
                                      ? top_frequencies.size()
                                      : arm_cores_from_cpuinfo(cpuinfo).size();
        FUZZ_CHECK(static_cast<std::size_t>(classes.performance + classes.efficiency) == rated,
                   "classes that do not count every rated processor");
    }
    std::reverse(capacities.begin(), capacities.end());
    std::reverse(top_frequencies.begin(), top_frequencies.end());
    FUZZ_CHECK(same(core_classes_from(capacities, top_frequencies, cpuinfo), classes),
               "classes that depend on the processors' order");

    const std::string text = core_classes_text(classes);
    FUZZ_CHECK(text.empty() == (classes.performance == 0), "a listing without classes");
    if (!text.empty()) {
        int performance = -1;
        int efficiency = -1;
        FUZZ_CHECK(std::sscanf(text.c_str(), "%d performance and %d efficiency", &performance,
                               &efficiency) == 2,
                   "a listing that does not read back");
        FUZZ_CHECK(performance == classes.performance && efficiency == classes.efficiency,
                   "a listing that names other counts");
    }
    return 0;
}
