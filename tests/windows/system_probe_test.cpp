#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "../sysinfo/probe_checks.h"
#include "sysinfo/cpu_sensors.h"
#include "sysinfo/package_energy.h"
#include "sysinfo/system_info.h"

// The machine probe on Windows (Wine here): every field a person reads in the
// system panel has a real value, not the fallback of a failed source.

namespace quilvane {
namespace {

using testing::is_cache_text;

TEST(WindowsProbe, DescribesTheMachineWithRealValues) {
    const SystemInfo info = probe_system_info();
    ASSERT_FALSE(info.cpu_name.empty());
    EXPECT_NE(info.cpu_name.front(), ' ') << info.cpu_name;
    EXPECT_GT(info.physical_cores, 0);
    EXPECT_GT(info.logical_processors, 0);
    EXPECT_LE(info.physical_cores, info.logical_processors);
    EXPECT_EQ(info.logical_processors,
              static_cast<std::int32_t>(std::thread::hardware_concurrency()));
    EXPECT_GT(info.ram_total_mb, 0u);
    EXPECT_GE(info.cpu_ghz, 0.0);
    for (const std::string& text : {info.l1_cache, info.l2_cache, info.l3_cache}) {
        EXPECT_TRUE(is_cache_text(text)) << text;
    }
    // The product name from the registry with its build number appended.
    EXPECT_NE(info.os_name.find("Windows"), std::string::npos) << info.os_name;
    EXPECT_NE(info.os_name.find(" (Build "), std::string::npos) << info.os_name;
    EXPECT_EQ(info.os_name.back(), ')') << info.os_name;
    // A NetBIOS name: 1 to 15 characters.
    EXPECT_FALSE(info.computer_name.empty());
    EXPECT_LE(info.computer_name.size(), 15u);
    EXPECT_TRUE(info.gpu_name.empty()) << "filled by probe_gpu only";
}

// The stability test's clock: the power information of every processor. No
// documented user-mode source gives the temperature, so it is n/a, never 0.
TEST(WindowsProbe, ReadsTheCurrentClockAndNoTemperature) {
    const CpuSensorReading reading = read_cpu_sensors();
    ASSERT_TRUE(reading.clock_mhz.has_value());
    EXPECT_GT(*reading.clock_mhz, 100.0);
    EXPECT_LT(*reading.clock_mhz, 10000.0);
    EXPECT_FALSE(reading.temperature_c.has_value());
}

// Wine has no energy meter device: the figure is n/a with the reason, never 0 J.
TEST(WindowsProbe, PackageEnergyWithoutAnEnergyMeterIsNotApplicable) {
    const std::unique_ptr<EnergyMeter> meter = open_energy_meter();
    meter->start();
    const EnergyFigure figure = meter->stop();
    EXPECT_FALSE(figure.joules.has_value());
    EXPECT_EQ(figure.unavailable, "n/a (no energy meter device)");
    EXPECT_EQ(energy_text(figure, 30.0, 10000), figure.unavailable);
}

TEST(WindowsProbe, GraphicsAdapterWithDedicatedMemoryIsFound) {
    SystemInfo info;
    probe_gpu(info);
    EXPECT_FALSE(info.gpu_name.empty());
    EXPECT_GT(info.gpu_vram_mb, 0u);
    EXPECT_EQ(info.gpu_name.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace quilvane
