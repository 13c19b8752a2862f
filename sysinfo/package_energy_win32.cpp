#include "sysinfo/package_energy.h"

namespace quilvane {

namespace {

class NoEnergyMeter final : public EnergyMeter {
  public:
    void start() override {}
    EnergyFigure stop() const override { return {std::nullopt, "n/a (no package energy counter)"}; }
};

}  // namespace

std::unique_ptr<EnergyMeter> open_energy_meter() {
    return std::make_unique<NoEnergyMeter>();
}

}  // namespace quilvane
