/*
 * Opens the built program as a data file and checks its embedded resources byte by byte. Both
 * tests load the module, copy one resource out of it by number and type, and then examine the
 * copy. For an icon group the copy is decoded as a header followed by an array of entries, and the
 * images are then loaded through the module, which must stay open until then.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The resources compiled into quilvane.exe: the two icon groups the window
// class loads and the application manifest.

namespace {

#pragma pack(push, 2)
struct IconGroupHeader {
    std::uint16_t reserved;
    std::uint16_t type;  // 1 for icons
    std::uint16_t count;
};
// Packing to 2 bytes keeps this at 14 bytes; natural alignment would pad it to 16 and every entry
// after the first would be read from the wrong offset.
struct IconGroupEntry {
    std::uint8_t width;  // 0 stands for 256
    std::uint8_t height;
    std::uint8_t colour_count;
    std::uint8_t reserved;
    std::uint16_t planes;
    std::uint16_t bit_count;
    std::uint32_t bytes;
    std::uint16_t id;
};
#pragma pack(pop)

// unique_ptr skips the deleter for a null handle, so a failed load is never passed to FreeLibrary.
struct ModuleCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

Module load_program() {
    return Module(LoadLibraryExA(QUILVANE_EXE_PATH, nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The result is raw bytes that may contain NULs, and empty when the resource is not found.
std::string resource_bytes(HMODULE module, int id, LPCWSTR type) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
        return {};
    }
    const void* data = LockResource(LoadResource(module, found));
    return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

struct IconGroupCase {
    int id;
    std::vector<int> sizes;
};

TEST(ProgramResources, IconGroupsHoldThirtyTwoBitImagesOfEverySize) {
    const Module module = load_program();
    ASSERT_TRUE(module) << QUILVANE_EXE_PATH;
    for (const IconGroupCase& c :
         {IconGroupCase{107, {256, 128, 64, 48, 32, 16}}, IconGroupCase{108, {48, 32, 16}}}) {
        const std::string group = resource_bytes(module.get(), c.id, MAKEINTRESOURCEW(14));
        ASSERT_GE(group.size(), sizeof(IconGroupHeader)) << c.id;
        IconGroupHeader header{};
        std::memcpy(&header, group.data(), sizeof header);
        EXPECT_EQ(header.type, 1) << c.id;
        ASSERT_EQ(header.count, c.sizes.size()) << c.id;
        // Exact size: six images give 6 + 6 * 14 = 90 bytes, three give 48. This also keeps the
        // copies below in bounds.
        ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(IconGroupEntry)) << c.id;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            IconGroupEntry entry{};
            std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
            EXPECT_EQ(entry.width == 0 ? 256 : entry.width, c.sizes[i]) << c.id;
            EXPECT_EQ(entry.bit_count, 32) << c.id;
            // Each image exists and loads at its size.
            EXPECT_NE(LoadImageW(module.get(), MAKEINTRESOURCEW(c.id), IMAGE_ICON, c.sizes[i],
                                 c.sizes[i], 0),
                      nullptr)
                << c.id << " at " << c.sizes[i];
        }
    }
}

TEST(ProgramResources, ManifestAsksForPerMonitorV2AndRunsAsInvoker) {
    const Module module = load_program();
    ASSERT_TRUE(module) << QUILVANE_EXE_PATH;
    const std::string manifest = resource_bytes(module.get(), 1, MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty());
    // The tag is left unclosed so that attributes may follow the element name.
    EXPECT_NE(manifest.find("<dpiAwareness"), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

}  // namespace
