#include "cli/image_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include "cli/png_encoder.h"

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

// Every byte value in every channel, alpha included, which the file leaves out.
std::vector<std::uint8_t> varied(int w, int h) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = std::uint8_t(i * 37 + i / 7);
    }
    return rgba;
}

std::vector<std::uint8_t> rgb_of(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return rgb;
}

struct PngCase {
    const char* name;
    int width;
    int height;
    std::vector<std::uint8_t> (*pixels)(int, int);
};

class PngFile : public ::testing::TestWithParam<PngCase> {};

// libpng reads the file back (checking every chunk's CRC and the compressed
// stream) to the RGB of every pixel, top row first.
TEST_P(PngFile, DecodesToTheRgbOfEveryPixel) {
    const PngCase& c = GetParam();
    const std::vector<std::uint8_t> rgba = c.pixels(c.width, c.height);
    const std::string png = encode_png(rgba, c.width, c.height);
    ASSERT_GT(png.size(), 26u);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), std::uint32_t(c.width));
    EXPECT_EQ(be32(png, 20), std::uint32_t(c.height));
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 2);  // RGB, no alpha

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr), 0)
        << image.message;
    EXPECT_EQ(decoded, rgb_of(rgba));
}

INSTANTIATE_TEST_SUITE_P(Images, PngFile,
                         ::testing::Values(PngCase{"gradient_5x3", 5, 3, gradient},
                                           PngCase{"varied_37x19", 37, 19, varied},
                                           PngCase{"one_pixel", 1, 1, varied}),
                         [](const ::testing::TestParamInfo<PngCase>& param_info) {
                             return param_info.param.name;
                         });

// No file rather than a wrong one: ImageFile::write then reports a failure.
TEST(ImageFile, PngOfMismatchedPixelsIsEmpty) {
    EXPECT_EQ(encode_png({}, 0, 0), "");
    EXPECT_EQ(encode_png(gradient(3, 2), 3, 3), "");
    EXPECT_EQ(encode_png(gradient(3, 2), -3, -2), "");
}

TEST(ImageFile, UnwritablePathIsReportedAtOpen) {
    std::string error;
    EXPECT_FALSE(ImageFile::open("/nonexistent-dir/x.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
}  // namespace quilvane
