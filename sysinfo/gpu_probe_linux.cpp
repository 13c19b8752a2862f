/*
 * Lists the devices known to the Vulkan loader, each with its name and largest device-local memory
 * heap, and passes them to apply_gpu_choice together with the SystemInfo. The steps depend on each
 * other: open the library, find vkGetInstanceProcAddr, create an instance, look up its functions,
 * enumerate the devices, destroy the instance and finally close the library. When a step up to the
 * enumeration fails, the list is simply empty, so a machine without Vulkan is an ordinary case and
 * not an error.
 */
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sysinfo/system_info.h"
#include "sysinfo/system_info_rules.h"

// The graphics adapter through the Vulkan loader, opened at run time so that
// neither building nor running needs Vulkan. The few entry points and
// structures used are declared here with the layout of the Vulkan 1.0 ABI.

namespace quilvane {
namespace {

using VkInstance = struct VkInstanceOpaque*;
using VkPhysicalDevice = struct VkPhysicalDeviceOpaque*;
using VkResult = std::int32_t;
constexpr VkResult kVkSuccess = 0;
constexpr std::int32_t kStructureTypeInstanceCreateInfo = 1;
constexpr std::int32_t kPhysicalDeviceTypeCpu = 4;
constexpr std::uint32_t kMemoryHeapDeviceLocal = 0x1;

// Vulkan reads this memory directly, so the order and types of the members are fixed by its ABI
// and must not be rearranged.
struct VkInstanceCreateInfo {
    std::int32_t sType;
    const void* pNext;
    std::uint32_t flags;
    const void* pApplicationInfo;
    std::uint32_t enabledLayerCount;
    const char* const* ppEnabledLayerNames;
    std::uint32_t enabledExtensionCount;
    const char* const* ppEnabledExtensionNames;
};

// The leading members of VkPhysicalDeviceProperties; the rest (limits and
// sparse properties, 528 bytes) lands in generous spare room.
struct VkPhysicalDevicePropertiesHead {
    std::uint32_t apiVersion;
    std::uint32_t driverVersion;
    std::uint32_t vendorID;
    std::uint32_t deviceID;
    std::int32_t deviceType;
    char deviceName[256];
    std::uint8_t pipelineCacheUUID[16];
    // The UUID ends at offset 20 + 256 + 16 = 292, and the alignment moves this array to 296,
    // where the real structure continues. The driver writes the whole real structure, so without
    // this room it would write past the end of the object.
    alignas(8) std::uint8_t remainder[2048];
};

struct VkMemoryType {
    std::uint32_t propertyFlags;
    std::uint32_t heapIndex;
};

struct VkMemoryHeap {
    std::uint64_t size;
    std::uint32_t flags;
};

struct VkPhysicalDeviceMemoryProperties {
    std::uint32_t memoryTypeCount;
    VkMemoryType memoryTypes[32];
    std::uint32_t memoryHeapCount;
    VkMemoryHeap memoryHeaps[16];
};

// The offsets and sizes of the real structures on 64-bit systems.
static_assert(sizeof(void*) != 8 || sizeof(VkInstanceCreateInfo) == 64);
static_assert(offsetof(VkPhysicalDevicePropertiesHead, deviceType) == 16);
static_assert(offsetof(VkPhysicalDevicePropertiesHead, deviceName) == 20);
static_assert(offsetof(VkPhysicalDevicePropertiesHead, remainder) == 296);
// The right side is the 528 bytes that follow the declared members in the real structure.
static_assert(sizeof(VkPhysicalDevicePropertiesHead) - 296 >= 824 - 296);
// This adds up as 4 + 32 * 8 + 4 + 16 * 16 bytes.
static_assert(sizeof(VkPhysicalDeviceMemoryProperties) == 520);

using PFN_vkVoidFunction = void (*)();
using PFN_vkGetInstanceProcAddr = PFN_vkVoidFunction (*)(VkInstance, const char*);
using PFN_vkCreateInstance = VkResult (*)(const VkInstanceCreateInfo*, const void*, VkInstance*);
using PFN_vkDestroyInstance = void (*)(VkInstance, const void*);
using PFN_vkEnumeratePhysicalDevices = VkResult (*)(VkInstance, std::uint32_t*, VkPhysicalDevice*);
using PFN_vkGetPhysicalDeviceProperties = void (*)(VkPhysicalDevice,
                                                   VkPhysicalDevicePropertiesHead*);
using PFN_vkGetPhysicalDeviceMemoryProperties = void (*)(VkPhysicalDevice,
                                                         VkPhysicalDeviceMemoryProperties*);

// unique_ptr skips its deleter for a null pointer, so a failed dlopen never leads to dlclose.
struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

// The loader hands out every function as one generic pointer type. Nothing checks that Function is
// the signature belonging to the name, so the two must be kept in step at each call. The result is
// null for a name the loader cannot resolve and has to be tested before use.
template <typename Function>
Function instance_function(PFN_vkGetInstanceProcAddr get, VkInstance instance, const char* name) {
    return reinterpret_cast<Function>(get(instance, name));
}

// Takes the largest heap, not the sum, and ignores heaps that are not device-local. Device-local
// heaps of 8 GiB and 256 MiB beside a 16 GiB system heap give 8 GiB; without a device-local heap
// the result is 0.
std::uint64_t largest_device_local_heap(const VkPhysicalDeviceMemoryProperties& memory) {
    std::uint64_t largest = 0;
    // The limit keeps the loop inside the fixed array whatever count was reported.
    const std::uint32_t count = std::min<std::uint32_t>(memory.memoryHeapCount, 16);
    for (std::uint32_t i = 0; i < count; ++i) {
        if ((memory.memoryHeaps[i].flags & kMemoryHeapDeviceLocal) != 0) {
            largest = std::max(largest, memory.memoryHeaps[i].size);
        }
    }
    return largest;
}

std::vector<GpuCandidate> vulkan_devices() {
    // This owner is declared first and therefore destroyed last: the function pointers obtained
    // below are unusable once the library is closed.
    const Library loader(dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL));
    if (!loader) {
        return {};
    }
    const auto get_proc =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loader.get(), "vkGetInstanceProcAddr"));
    if (get_proc == nullptr) {
        return {};
    }
    // No instance exists yet, so this lookup passes null; the later ones need the created
    // instance.
    const auto create_instance =
        instance_function<PFN_vkCreateInstance>(get_proc, nullptr, "vkCreateInstance");
    if (create_instance == nullptr) {
        return {};
    }
    // Zeroed members mean no layers, no extensions and no application info, all of which Vulkan
    // allows, so only the structure type has to be filled in.
    VkInstanceCreateInfo create_info{};
    create_info.sType = kStructureTypeInstanceCreateInfo;
    VkInstance instance = nullptr;
    if (create_instance(&create_info, nullptr, &instance) != kVkSuccess || instance == nullptr) {
        return {};
    }
    const auto destroy_instance =
        instance_function<PFN_vkDestroyInstance>(get_proc, instance, "vkDestroyInstance");
    const auto enumerate = instance_function<PFN_vkEnumeratePhysicalDevices>(
        get_proc, instance, "vkEnumeratePhysicalDevices");
    const auto properties_of = instance_function<PFN_vkGetPhysicalDeviceProperties>(
        get_proc, instance, "vkGetPhysicalDeviceProperties");
    const auto memory_of = instance_function<PFN_vkGetPhysicalDeviceMemoryProperties>(
        get_proc, instance, "vkGetPhysicalDeviceMemoryProperties");

    std::vector<GpuCandidate> candidates;
    std::uint32_t count = 0;
    // The pointers are tested before the first call through them. Enumeration then takes two
    // calls: one with a null array to learn the count, and one to fill an array of that size.
    if (enumerate != nullptr && properties_of != nullptr && memory_of != nullptr &&
        enumerate(instance, &count, nullptr) == kVkSuccess && count > 0) {
        std::vector<VkPhysicalDevice> devices(count);
        // VK_INCOMPLETE (a device appeared meanwhile) still fills the list.
        if (enumerate(instance, &count, devices.data()) >= kVkSuccess) {
            // The second call stores how many handles it wrote; if that is fewer than announced,
            // the unwritten ones are cut off here.
            devices.resize(count);
            for (VkPhysicalDevice device : devices) {
                VkPhysicalDevicePropertiesHead properties{};
                properties_of(device, &properties);
                if (properties.deviceType == kPhysicalDeviceTypeCpu) {
                    continue;  // a software rasteriser is not a graphics adapter
                }
                VkPhysicalDeviceMemoryProperties memory{};
                memory_of(device, &memory);
                // The length search is bounded by the array, so it ends there even if the name has
                // no terminator.
                candidates.push_back(
                    {std::string(properties.deviceName,
                                 strnlen(properties.deviceName, sizeof properties.deviceName)),
                     largest_device_local_heap(memory)});
            }
        }
    }
    // Device handles belong to the instance, so this comes after their last use. It also runs when
    // the enumeration failed or found nothing.
    if (destroy_instance != nullptr) {
        destroy_instance(instance, nullptr);
    }
    return candidates;
}

}  // namespace

void probe_gpu(SystemInfo& info) {
    // A terminated name in the 256-byte deviceName array has at most 255 bytes.
    constexpr std::size_t kMaxNameBytes = 255;
    const std::vector<GpuCandidate> candidates = vulkan_devices();
    apply_gpu_choice(candidates, kMaxNameBytes, info);
}

}  // namespace quilvane
