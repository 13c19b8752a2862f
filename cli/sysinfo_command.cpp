/*
 * Prints the machine's hardware and system details as aligned rows or as one JSON object. The
 * three public overloads meet in print_info(): the one without a SystemInfo checks the arguments,
 * probes the machine and calls the one with tuning, while the third leaves tuning out by passing
 * null. The arguments are parsed again in print_info(), which alone acts on the help and JSON
 * flags.
 */
#include "cli/sysinfo_command.h"
#include "cli/command_usage.h"
#include "cli/exit_codes.h"
#include "cli/json_flag.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "engine/bench/score_version.h"
#include "sysinfo/system_info_text.h"
#include "version/program_version.h"

namespace quilvane {
namespace {

std::string usage() {
    return command_usage("sysinfo");
}
// Width of the label column. The "Power " and "Types " labels of print_tuning() are padded by hand
// to the same 6 characters and must change with it.
constexpr std::size_t kLabelWidth = 6;

nlohmann::json json_of(const SystemInfo& info) {
    return {
        {"cpu_name", info.cpu_name},
        {"physical_cores", info.physical_cores},
        {"logical_processors", info.logical_processors},
        {"cpu_ghz", info.cpu_ghz},
        {"l1_cache", info.l1_cache},
        {"l2_cache", info.l2_cache},
        {"l3_cache", info.l3_cache},
        {"gpu_name", info.gpu_name},
        {"gpu_vram_mb", info.gpu_vram_mb},
        {"ram_total_mb", info.ram_total_mb},
        {"os_name", info.os_name},
        {"computer_name", info.computer_name},
        {"program_version", program_version()},
        // Which engine made the scores this program reports: scripts compare like with like.
        {"score_version", kScoreVersion},
    };
}

void print_rows(const SystemInfo& info, std::ostream& out) {
    out << "SYSTEM INFO\n";
    for (const SystemInfoRow& row : system_info_rows(info)) {
        if (row.gap_before) {
            out << '\n';
        }
        // A row without a value is printed as its bare label, with no padding, so its label may be
        // longer than the column.
        if (row.value.empty()) {
            out << row.label << '\n';
            continue;
        }
        // A label with a value must have at most 6 characters, because the subtraction is unsigned
        // and would wrap to a huge count. "CPU" would get 3 spaces.
        out << row.label << std::string(kLabelWidth - row.label.size(), ' ') << row.value << '\n';
    }
}

// Adds to the object json_of() made. The processor counts are added only if performance processors
// were found, so their keys are optional for readers.
void add_tuning(const ProcessorTuning& tuning, nlohmann::json& json) {
    json["power_policy"] = power_policy_text(tuning.power);
    json["power_policy_performance"] = tuning.power.performance;
    if (tuning.classes.performance > 0) {
        json["performance_processors"] = tuning.classes.performance;
        json["efficiency_processors"] = tuning.classes.efficiency;
    }
}

void print_tuning(const ProcessorTuning& tuning, std::ostream& out) {
    out << "Power " << power_policy_text(tuning.power)
        << (tuning.power.performance ? "" : " (not performance)") << '\n';
    if (tuning.classes.performance > 0) {
        out << "Types " << tuning.classes.performance << " performance + "
            << tuning.classes.efficiency << " efficiency logical processors\n";
    }
}

// A null `tuning` drops the power and processor type details from both forms of output; the rest
// is the same.
int print_info(const std::vector<std::string>& args, const SystemInfo& info,
               const ProcessorTuning* tuning, std::ostream& out, std::ostream& err) {
    const auto options = parse_json_flag(args, "sysinfo", usage(), err);
    if (!options) {
        return kExitBadArguments;
    }
    // Help is answered before the JSON flag is looked at, so it wins when both are given.
    if (options->help) {
        out << usage();
        return kExitOk;
    }
    if (options->json) {
        nlohmann::json json = json_of(info);
        if (tuning != nullptr) {
            add_tuning(*tuning, json);
        }
        // Names come from the system and may hold bytes that aren't valid UTF-8; the replace
        // handler substitutes them, where the default would throw.
        out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
        print_rows(info, out);
        if (tuning != nullptr) {
            print_tuning(*tuning, out);
        }
    }
    return kExitOk;
}

}  // namespace

int run_sysinfo_command(const std::vector<std::string>& args, const SystemInfo& info,
                        const ProcessorTuning& tuning, std::ostream& out, std::ostream& err) {
    return print_info(args, info, &tuning, out, err);
}

int run_sysinfo_command(const std::vector<std::string>& args, const SystemInfo& info,
                        std::ostream& out, std::ostream& err) {
    return print_info(args, info, nullptr, out, err);
}

int run_sysinfo_command(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
    // Arguments first, so that a typo does not wait for the probe.
    if (!parse_json_flag(args, "sysinfo", usage(), err)) {
        return kExitBadArguments;
    }
    // The GPU has a probe of its own that works on the struct the first one returned, so the order
    // matters.
    SystemInfo info = probe_system_info();
    probe_gpu(info);
    return run_sysinfo_command(args, info, {read_power_policy(), read_core_classes()}, out, err);
}

}  // namespace quilvane
