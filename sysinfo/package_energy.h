#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

// The energy the processor packages used over a run.
struct EnergyFigure {
    std::optional<double> joules;  // known
    std::string unavailable;       // why not, e.g. "n/a (needs permission to read …)"
};

// Reads the packages' energy counters around a run; one kind per source of counters.
class EnergyMeter {
  public:
    virtual ~EnergyMeter() = default;
    // Reads every package's counter at the start of a run.
    virtual void start() = 0;
    // The joules since start(), or why they are not known. Never 0 for unknown.
    virtual EnergyFigure stop() const = 0;
};

// The Linux powercap counters (intel-rapl:N, which AMD processors also fill, and
// amd-rapl:N). Each package's energy_uj is read at the start and the end; a counter
// that passed its max_energy_range_uj in between has wrapped once.
class PowercapEnergyMeter final : public EnergyMeter {
  public:
    // `sysfs_root` is "/sys" on a live system.
    explicit PowercapEnergyMeter(std::string sysfs_root);

    void start() override;
    EnergyFigure stop() const override;

  private:
    struct Package {
        std::string energy_path;
        std::uint64_t max_range = 0;
        std::optional<std::uint64_t> start;
    };
    std::vector<Package> packages_;
    std::string unreadable_;  // the first counter that could not be read
};

// This machine's meter: the powercap counters on Linux, the Energy Meter Interface
// on Windows; one that says why when the machine has neither.
std::unique_ptr<EnergyMeter> open_energy_meter();

// "123.4 J, 41.1 W average, 243.3 points per watt" or the reason it is n/a.
std::string energy_text(const EnergyFigure& energy, double seconds, std::int32_t score);

}  // namespace quilvane
