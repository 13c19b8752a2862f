/*
 * Runs the sysinfo command on a made-up machine and compares its text and JSON.
 * run_sysinfo_command is called in three forms: with a given SystemInfo, with processor tuning
 * added, and with neither, in which case it probes the real machine. The fixed machine is what
 * lets the text be compared word for word; the probing test checks just two figures, since names
 * and sizes differ from one machine to the next.
 */
#include "cli/sysinfo_command.h"
#include "engine/bench/score_version.h"
#include "version/program_version.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace quilvane {
namespace {

SystemInfo sample_machine() {
    SystemInfo info;
    info.cpu_name = "Test Processor 9000";
    info.physical_cores = 8;
    info.logical_processors = 16;
    info.cpu_ghz = 3.6;
    info.l1_cache = "48 KB";
    info.l2_cache = "1 MB";
    // One cache reads N/A, while the GPU below has an empty name and zero memory, so both ways of
    // having nothing to show reach the output.
    info.l3_cache = "N/A";
    info.gpu_name = "";
    info.gpu_vram_mb = 0;
    info.ram_total_mb = 32637;
    info.os_name = "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0)";
    info.computer_name = "bench-box";
    return info;
}

struct Output {
    int code = -1;
    std::string out;
    std::string err;
};

Output sysinfo(const std::vector<std::string>& args, const SystemInfo& info) {
    std::ostringstream out;
    std::ostringstream err;
    Output result;
    result.code = run_sysinfo_command(args, info, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

TEST(SysinfoCommand, PrintsThePanelsLabelsAndFormats) {
    const Output result = sysinfo({}, sample_machine());
    EXPECT_EQ(result.code, 0);
    // The empty GPU name leaves a bare GPU label with no space behind it, and 3.6 is printed with
    // two decimals.
    EXPECT_EQ(result.out,
              "SYSTEM INFO\n"
              "CPU   Test Processor 9000\n"
              "Cores 8C / 16T\n"
              "Freq  3.60 GHz\n"
              "L1    48 KB\n"
              "L2    1 MB\n"
              "L3    N/A\n"
              "\n"
              "GPU\n"
              "VRAM  0 MB\n"
              "RAM   32637 MB\n"
              "\n"
              "OS    Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0)\n"
              "PC    bench-box\n");
}

TEST(SysinfoCommand, JsonHasOneKeyPerField) {
    SystemInfo info = sample_machine();
    // The two escaped bytes are one accented letter in UTF-8; it has to come back unchanged from
    // the JSON.
    info.gpu_name = "Adapter \xC3\xA9";
    info.gpu_vram_mb = 8192;
    const Output result = sysinfo({"--json"}, info);
    EXPECT_EQ(result.code, 0);
    const auto json = nlohmann::json::parse(result.out);
    // Twelve fields of the machine, plus program_version and score_version.
    EXPECT_EQ(json.size(), 14u);
    EXPECT_EQ(json.at("cpu_name"), info.cpu_name);
    EXPECT_EQ(json.at("physical_cores"), 8);
    EXPECT_EQ(json.at("logical_processors"), 16);
    EXPECT_DOUBLE_EQ(json.at("cpu_ghz").get<double>(), 3.6);
    EXPECT_EQ(json.at("l1_cache"), "48 KB");
    EXPECT_EQ(json.at("l2_cache"), "1 MB");
    EXPECT_EQ(json.at("l3_cache"), "N/A");
    EXPECT_EQ(json.at("gpu_name"), info.gpu_name);
    EXPECT_EQ(json.at("gpu_vram_mb"), 8192u);
    EXPECT_EQ(json.at("ram_total_mb"), 32637u);
    EXPECT_EQ(json.at("os_name"), info.os_name);
    EXPECT_EQ(json.at("computer_name"), "bench-box");
    EXPECT_EQ(json.at("program_version"), std::string(program_version()));
    EXPECT_EQ(json.at("score_version"), kScoreVersion);
}

TEST(SysinfoCommand, ListsThePowerPolicyAndProcessorTypes) {
    struct Case {
        ProcessorTuning tuning;
        const char* lines;  // after the description
        std::size_t json_keys;
    };
    // The key counts build on the 14 of the plain report: two for the power policy make 16, and a
    // machine with two kinds of processor adds two more for 18. With no classes given, the Types
    // line is left out. An empty policy is said as unknown instead of being omitted.
    const Case cases[] = {
        {{{"powersave", "balance_power", "", false}, {4, 8}},
         "Power governor powersave, energy preference balance_power (not performance)\n"
         "Types 4 performance + 8 efficiency logical processors\n",
         18},
        {{{"", "", "High performance", true}, {}}, "Power power scheme High performance\n", 16},
        {{PowerPolicy{}, {}}, "Power unknown\n", 16},
    };
    // The tuning lines come after an otherwise unchanged description, so the plain form's output
    // serves as the expected beginning.
    const std::string description = sysinfo({}, sample_machine()).out;
    for (const Case& c : cases) {
        std::ostringstream out, err;
        ASSERT_EQ(run_sysinfo_command({}, sample_machine(), c.tuning, out, err), 0);
        EXPECT_EQ(out.str(), description + c.lines);
        std::ostringstream json_out;
        ASSERT_EQ(run_sysinfo_command({"--json"}, sample_machine(), c.tuning, json_out, err), 0);
        const auto json = nlohmann::json::parse(json_out.str());
        EXPECT_EQ(json.size(), c.json_keys) << c.lines;
        EXPECT_EQ(json.at("power_policy_performance"), c.tuning.power.performance);
        EXPECT_EQ(json.at("power_policy"), power_policy_text(c.tuning.power));
    }
}

TEST(SysinfoCommand, BadArgumentGivesOneLineAndTheUsage) {
    const Output result = sysinfo({"--verbose"}, sample_machine());
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "quilvane-cli sysinfo: unknown argument '--verbose'\n"
              "usage: quilvane-cli sysinfo [--json]\n");
}

TEST(SysinfoCommand, ProbesThisMachine) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_sysinfo_command({"--json"}, out, err), 0);
    const auto json = nlohmann::json::parse(out.str());
    EXPECT_EQ(json.at("logical_processors").get<unsigned>(), std::thread::hardware_concurrency());
    EXPECT_GT(json.at("ram_total_mb").get<std::uint64_t>(), 0u);
}

}  // namespace
}  // namespace quilvane
