#include "cli/image_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace quilvane {
namespace {

std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) |
           (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

std::vector<std::uint8_t> gradient(int w, int h) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rgba.insert(rgba.end(),
                        {std::uint8_t(x * 40), std::uint8_t(y * 50), std::uint8_t(x + y), 255});
        }
    }
    return rgba;
}

TEST(ImageFile, PpmIsRgbTopRowFirst) {
    const std::string ppm = encode_ppm(gradient(3, 2), 3, 2);
    const std::string header = "P6\n3 2\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 18);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    // Pixel (1, 1): R = 40, G = 50, B = 2.
    EXPECT_EQ(std::uint8_t(ppm[header.size() + 12]), 40);
    EXPECT_EQ(std::uint8_t(ppm[header.size() + 13]), 50);
    EXPECT_EQ(std::uint8_t(ppm[header.size() + 14]), 2);
}

TEST(ImageFile, PngChunksCheckAndInflateToTheRows) {
    const int w = 5, h = 3;
    const std::string png = encode_png(gradient(w, h), w, h);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::size_t at = 8;
    std::string idat;
    std::vector<std::string> types;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        const std::string data = png.substr(at + 8, length);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4));
        EXPECT_EQ(crc, be32(png, at + 8 + length)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(data, 0), std::uint32_t(w));
            EXPECT_EQ(be32(data, 4), std::uint32_t(h));
            EXPECT_EQ(data[8], 8);  // bit depth
            EXPECT_EQ(data[9], 2);  // RGB
        }
        if (type == "IDAT")
            idat += data;
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    std::string raw(std::size_t(h) * (1 + w * 3), '\0');
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                         reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())),
              Z_OK);
    ASSERT_EQ(raw_size, raw.size());
    EXPECT_EQ(raw[0], 0);                                 // filter byte of row 0
    EXPECT_EQ(std::uint8_t(raw[1 + w * 3 + 1 + 3]), 40);  // row 1, pixel 1, red
}

TEST(ImageFile, UnwritablePathIsReportedAtOpen) {
    std::string error;
    EXPECT_FALSE(ImageFile::open("/nonexistent-dir/x.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
}  // namespace quilvane
