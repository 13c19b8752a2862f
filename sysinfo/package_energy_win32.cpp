/*
 * Measures processor package energy on Windows through the energy meter devices. The
 * EmiEnergyMeter constructor lists the devices, and open_meter() reads each one's metadata to mark
 * its package channels; devices without such a channel are dropped. start() and stop() then each
 * take a summed reading per kept device, and the difference is converted to joules. When no device
 * is kept, the constructor's reason is what stop() returns.
 */
#include "sysinfo/package_energy.h"

#include <windows.h>

#include <setupapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quilvane {

namespace {

// The Energy Meter Interface (emi.h), which MinGW does not ship: the device interface
// class and the control codes as Microsoft documents them, and the layouts of the
// answers they give.
// {45BD8344-7ED6-49cf-A440-C276C933B053}
constexpr GUID kEnergyMeterInterface{
    0x45bd8344, 0x7ed6, 0x49cf, {0xa4, 0x40, 0xc2, 0x76, 0xc9, 0x33, 0xb0, 0x53}};
// The codes demand read access, which is why open_meter() opens the device with GENERIC_READ.
constexpr DWORD kEmiGetVersion =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD kEmiGetMetadataSize =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 1, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD kEmiGetMetadata =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 2, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD kEmiGetMeasurement =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 3, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr USHORT kEmiVersion1 = 1;
constexpr USHORT kEmiVersion2 = 2;
constexpr int kEmiUnitPicowattHours = 0;
constexpr std::size_t kEmiNameMax = 16;
// A picowatt-hour is 1e-12 W for 3600 s, hence 3.6e-9 J.
constexpr double kJoulesPerPicowattHour = 3.6e-9;

struct EmiVersion {
    USHORT version;
};
struct EmiMetadataSize {
    ULONG size;
};
struct EmiChannelMeasurement {
    ULONGLONG absolute_energy;  // picowatt-hours from an arbitrary zero
    ULONGLONG absolute_time;    // 100-nanosecond units
};
// The name runs on past its one declared element for name_size bytes, so its place is taken with
// offsetof and not from the struct's size.
struct EmiMetadataV1 {
    int unit;
    WCHAR oem[kEmiNameMax];
    WCHAR model[kEmiNameMax];
    USHORT revision;
    USHORT name_size;  // bytes, the terminator included
    WCHAR name[1];
};
// Entries vary in length with their names, so the array in EmiMetadataV2 cannot be indexed beyond
// its first element; open_meter() steps through it by bytes.
struct EmiChannelV2 {
    int unit;
    USHORT name_size;  // bytes, the terminator included
    WCHAR name[1];
};
struct EmiMetadataV2 {
    WCHAR oem[kEmiNameMax];
    WCHAR model[kEmiNameMax];
    USHORT revision;
    USHORT channel_count;
    EmiChannelV2 channels[1];
};

// unique_ptr skips the closer only for null, so a failed open, which yields INVALID_HANDLE_VALUE,
// must be released by hand first.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct DeviceListCloser {
    void operator()(HDEVINFO list) const { SetupDiDestroyDeviceInfoList(list); }
};
using DeviceList = std::unique_ptr<void, DeviceListCloser>;

// Sends a control code without input and succeeds only if the device also filled the answer, so a
// short reply is not taken for a full one.
template <typename T>
bool ask(HANDLE device, DWORD code, T* answer, DWORD size = sizeof(T)) {
    DWORD returned = 0;
    return DeviceIoControl(device, code, nullptr, 0, answer, size, &returned, nullptr) != 0 &&
           returned >= std::min<DWORD>(size, sizeof(T));
}

// A channel of the processor package: "RAPL_Package0_PKG" and the like, or a meter
// of the whole processor.
bool is_package_channel(const WCHAR* name, std::size_t bytes) {
    // The length is bounded by the stated bytes as well as by a terminator, in case the name has
    // none: "RAPL_Package0_PKG" takes 36 bytes, at most 18 characters.
    std::wstring text(name, wcsnlen(name, bytes / sizeof(WCHAR)));
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    }
    return text.find(L"PKG") != std::wstring::npos || text.find(L"CPU") != std::wstring::npos;
}

// One energy meter device: its handle, how many channels a measurement holds and
// which of them measure the processor package.
struct Meter {
    Handle device;
    // Indexed like the channels of a measurement, so channels that are not the package's keep
    // their place as false.
    std::vector<bool> package_channels;
};

// The meter behind one device path, when it measures the processor in picowatt-hours.
std::optional<Meter> open_meter(const WCHAR* path, bool& denied) {
    Handle device(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (device.get() == INVALID_HANDLE_VALUE) {
        device.release();
        // release() makes no system call, so the error is still that of CreateFileW. The flag is
        // only ever raised, so one refused device is remembered across the whole listing.
        denied = denied || GetLastError() == ERROR_ACCESS_DENIED;
        return std::nullopt;
    }
    EmiVersion version{};
    EmiMetadataSize size{};
    // The version selects the layout and the size the buffer. The minimum of a version 1 struct
    // also covers the fixed head of version 2, so channel_count can be read without a further
    // check.
    if (!ask(device.get(), kEmiGetVersion, &version) ||
        !ask(device.get(), kEmiGetMetadataSize, &size) || size.size < sizeof(EmiMetadataV1)) {
        return std::nullopt;
    }
    std::vector<std::byte> buffer(size.size);
    DWORD returned = 0;
    if (DeviceIoControl(device.get(), kEmiGetMetadata, nullptr, 0, buffer.data(), size.size,
                        &returned, nullptr) == 0) {
        return std::nullopt;
    }
    // The meter owns the handle from here on, and the early returns below close it through the
    // meter.
    Meter meter{std::move(device), {}};
    if (version.version == kEmiVersion1) {
        const auto* metadata = reinterpret_cast<const EmiMetadataV1*>(buffer.data());
        // Caps the name size the device states to what the buffer holds after the name's offset.
        const std::size_t name_room = buffer.size() - offsetof(EmiMetadataV1, name);
        meter.package_channels.push_back(
            metadata->unit == kEmiUnitPicowattHours &&
            is_package_channel(metadata->name,
                               std::min<std::size_t>(metadata->name_size, name_room)));
    } else if (version.version == kEmiVersion2) {
        const auto* metadata = reinterpret_cast<const EmiMetadataV2*>(buffer.data());
        std::size_t offset = offsetof(EmiMetadataV2, channels);
        for (USHORT i = 0; i < metadata->channel_count; ++i) {
            // The entry's fixed part must lie inside the buffer before its unit and name size are
            // read.
            if (offset + offsetof(EmiChannelV2, name) > buffer.size()) {
                return std::nullopt;  // a channel list longer than its metadata
            }
            const auto* channel = reinterpret_cast<const EmiChannelV2*>(buffer.data() + offset);
            const std::size_t name_room = buffer.size() - offset - offsetof(EmiChannelV2, name);
            meter.package_channels.push_back(
                channel->unit == kEmiUnitPicowattHours &&
                is_package_channel(channel->name,
                                   std::min<std::size_t>(channel->name_size, name_room)));
            // The next entry follows the name directly: an entry at offset 68 with a 36-byte name
            // has its successor at 68 + 6 + 36 = 110.
            offset += offsetof(EmiChannelV2, name) + channel->name_size;
        }
    } else {
        return std::nullopt;  // a later version's layout is unknown here
    }
    return meter;
}

// The package channels' energy, in picowatt-hours, summed; nothing when a read fails.
std::optional<std::uint64_t> read_package_energy(const Meter& meter) {
    // A measurement answers for all channels at once, so there is a slot for each, package or not.
    std::vector<EmiChannelMeasurement> data(meter.package_channels.size());
    const auto bytes = static_cast<DWORD>(data.size() * sizeof(EmiChannelMeasurement));
    DWORD returned = 0;
    if (DeviceIoControl(meter.device.get(), kEmiGetMeasurement, nullptr, 0, data.data(), bytes,
                        &returned, nullptr) == 0 ||
        returned < bytes) {
        return std::nullopt;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (meter.package_channels[i]) {
            // The zero point is arbitrary, so the sum means something only as a difference from
            // another reading of the same meter.
            sum += data[i].absolute_energy;
        }
    }
    return sum;
}

// The Energy Meter Interface's devices that measure the processor package.
class EmiEnergyMeter final : public EnergyMeter {
  public:
    EmiEnergyMeter() {
        DeviceList list(SetupDiGetClassDevsW(&kEnergyMeterInterface, nullptr, nullptr,
                                             DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        // Failure is reported as INVALID_HANDLE_VALUE, not null, and must not reach the list's
        // closer.
        if (list.get() == INVALID_HANDLE_VALUE) {
            list.release();
            unavailable_ = "n/a (no energy meter device)";
            return;
        }
        bool denied = false;
        bool any_device = false;
        SP_DEVICE_INTERFACE_DATA entry{};
        // SetupAPI checks this size and refuses the structure when it is not set.
        entry.cbSize = sizeof entry;
        for (DWORD i = 0;
             SetupDiEnumDeviceInterfaces(list.get(), nullptr, &kEnergyMeterInterface, i, &entry);
             ++i) {
            any_device = true;
            DWORD needed = 0;
            // This call only asks for the length; it is expected to fail while filling in
            // `needed`, so its result is not tested.
            SetupDiGetDeviceInterfaceDetailW(list.get(), &entry, nullptr, 0, &needed, nullptr);
            if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
                continue;
            }
            std::vector<std::byte> detail_buffer(needed);
            auto* detail =
                reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detail_buffer.data());
            // The size of the fixed structure, not of the longer buffer that holds the path.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!SetupDiGetDeviceInterfaceDetailW(list.get(), &entry, detail, needed, nullptr,
                                                  nullptr)) {
                continue;
            }
            // A device that cannot be opened or understood is passed over, and the remaining ones
            // can still supply the figure.
            if (std::optional<Meter> meter = open_meter(detail->DevicePath, denied)) {
                bool any_package = false;
                for (const bool package : meter->package_channels) {
                    any_package = any_package || package;
                }
                if (any_package) {
                    meters_.push_back(std::move(*meter));
                }
            }
        }
        if (meters_.empty()) {
            // A refusal outranks a missing package channel, since the refused device may be the
            // one that has it.
            unavailable_ = !any_device ? "n/a (no energy meter device)"
                           : denied    ? "n/a (needs permission to open the energy meter)"
                                       : "n/a (no processor package channel on the energy meter)";
        }
    }

    void start() override {
        // Filled in the order of meters_, a failed read included as an empty entry, so that stop()
        // can pair the two by index.
        starts_.clear();
        for (const Meter& meter : meters_) {
            starts_.push_back(read_package_energy(meter));
        }
    }

    EnergyFigure stop() const override {
        EnergyFigure figure;
        if (meters_.empty()) {
            figure.unavailable = unavailable_;
            return figure;
        }
        std::uint64_t used = 0;
        for (std::size_t i = 0; i < meters_.size(); ++i) {
            const std::optional<std::uint64_t> end = read_package_energy(meters_[i]);
            // The size test covers a stop() without a start(). One meter that fails, or whose
            // reading went backwards, voids the whole figure, as a partial sum would pass for the
            // total.
            if (i >= starts_.size() || !starts_[i] || !end || *end < *starts_[i]) {
                figure.unavailable = "n/a (the energy meter could not be read)";
                return figure;
            }
            used += *end - *starts_[i];
        }
        // For example, 1e10 picowatt-hours are 36 J.
        figure.joules = static_cast<double>(used) * kJoulesPerPicowattHour;
        return figure;
    }

  private:
    std::vector<Meter> meters_;
    std::vector<std::optional<std::uint64_t>> starts_;
    // Set only when meters_ is empty.
    std::string unavailable_;
};

}  // namespace

std::unique_ptr<EnergyMeter> open_energy_meter() {
    return std::make_unique<EmiEnergyMeter>();
}

}  // namespace quilvane
