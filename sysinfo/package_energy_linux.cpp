/*
 * Supplies the Linux meter, which reads the live sysfs tree.
 */
#include "sysinfo/package_energy.h"

namespace quilvane {

std::unique_ptr<EnergyMeter> open_energy_meter() {
    return std::make_unique<PowercapEnergyMeter>("/sys");
}

}  // namespace quilvane
