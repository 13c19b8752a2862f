#include "app/gl_state.h"

#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quilvane {
namespace {

// Keeps every shared object loaded now mapped until the process exits. The system's
// OpenGL driver makes one-time allocations that it never frees, and unloads itself when
// the last context goes; LeakSanitizer, which checks at exit, then cannot name a single
// frame of them. Kept loaded, their frames name the driver's libraries, which
// gl_driver.supp suppresses by name, while leaks of our own are still reported.
void keep_loaded_libraries_until_exit() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            }
            return 0;
        },
        &names);
    for (const std::string& name : names) {
        // RTLD_NOLOAD: only objects already loaded; the handle is deliberately kept.
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

// A hidden window whose OpenGL 3.3 context is current for each test. Needs a
// display (the test runs under Xvfb).
class GlStateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(glfwInit(), GLFW_TRUE) << "no display";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(64, 64, "gl state test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        glfwMakeContextCurrent(window_);
        keep_loaded_libraries_until_exit();
    }
    static void TearDownTestSuite() {
        if (window_ != nullptr) {
            glfwDestroyWindow(window_);
        }
        glfwTerminate();
    }
    void SetUp() override { ASSERT_NE(window_, nullptr); }
    void TearDown() override { state.release(); }

    // The texture's content read back, RGBA rows top to bottom.
    std::vector<std::uint8_t> read_back() const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(state.width() * state.height() * 4));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(state.texture_view()));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }

    static std::vector<std::uint8_t> image(int w, int h, std::uint8_t seed) {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
        for (std::size_t i = 0; i < px.size(); ++i) {
            px[i] = static_cast<std::uint8_t>(i * 7 + seed);
        }
        return px;
    }

    GlState state;
    static GLFWwindow* window_;
};

GLFWwindow* GlStateTest::window_ = nullptr;

TEST_F(GlStateTest, NoTextureBeforeTheFirstCreation) {
    EXPECT_FALSE(state.has_texture());
    EXPECT_EQ(state.texture_view(), ImTextureID{0});
    const auto px = image(4, 4, 1);
    state.upload(px.data(), 4, 4);  // does not create one
    EXPECT_FALSE(state.has_texture());
}

TEST_F(GlStateTest, UploadCopiesTheWholeImage) {
    state.create_texture(8, 4);
    ASSERT_TRUE(state.has_texture());
    EXPECT_EQ(state.width(), 8);
    EXPECT_EQ(state.height(), 4);
    const auto px = image(8, 4, 3);
    state.upload(px.data(), 8, 4);
    EXPECT_EQ(read_back(), px);
}

TEST_F(GlStateTest, ANewTextureIsClearedToTransparentBlack) {
    state.create_texture(24, 8);
    EXPECT_EQ(read_back(), std::vector<std::uint8_t>(24 * 8 * 4, 0));
}

// A tile taken from inside a larger image: its rows are the image's rows apart.
TEST_F(GlStateTest, UploadRectCopiesOneTileOfAWiderImage) {
    const int w = 24;
    const int h = 8;
    state.create_texture(w, h);
    const auto px = image(w, h, 5);
    const int x = 16;
    const int y = 4;
    state.upload_rect(px.data() + (y * w + x) * 4, w * 4, x, y, 8, 4);
    std::vector<std::uint8_t> expected(px.size(), 0);
    for (int row = y; row < y + 4; ++row) {
        for (int col = x; col < x + 8; ++col) {
            for (int c = 0; c < 4; ++c) {
                const auto i = static_cast<std::size_t>((row * w + col) * 4 + c);
                expected[i] = px[i];
            }
        }
    }
    EXPECT_EQ(read_back(), expected);
}

TEST_F(GlStateTest, UploadRectOutsideTheTextureDoesNothing) {
    state.create_texture(16, 16);
    const auto px = image(16, 16, 1);
    for (const auto& [x, y, w, h] : {std::array{12, 0, 8, 8}, std::array{0, -1, 8, 8},
                                     std::array{0, 0, 0, 8}, std::array{8, 12, 8, 8}}) {
        state.upload_rect(px.data(), 16 * 4, x, y, w, h);
    }
    state.upload_rect(px.data(), 4 * 4, 0, 0, 8, 8);  // rows shorter than the tile
    EXPECT_EQ(read_back(), std::vector<std::uint8_t>(16 * 16 * 4, 0));
}

TEST_F(GlStateTest, NullPixelsUploadNothing) {
    state.create_texture(4, 4);
    const auto px = image(4, 4, 9);
    state.upload(px.data(), 4, 4);
    state.upload(nullptr, 4, 4);
    EXPECT_EQ(read_back(), px);
}

TEST_F(GlStateTest, UploadOfAnotherSizeRecreatesTheTexture) {
    state.create_texture(4, 4);
    const auto px = image(6, 2, 5);
    state.upload(px.data(), 6, 2);
    ASSERT_TRUE(state.has_texture());
    EXPECT_EQ(state.width(), 6);
    EXPECT_EQ(state.height(), 2);
    EXPECT_EQ(read_back(), px);
}

TEST_F(GlStateTest, CreatingTwiceLeavesOneTexture) {
    state.create_texture(4, 4);
    const auto first = static_cast<GLuint>(state.texture_view());
    state.create_texture(4, 4);
    const auto second = static_cast<GLuint>(state.texture_view());
    EXPECT_EQ(glIsTexture(first) == GL_TRUE && first != second, false)
        << "the first texture is deleted";
    EXPECT_EQ(glIsTexture(second), GL_TRUE);
}

TEST_F(GlStateTest, FailedCreationLeavesNoTextureButTheOldSize) {
    state.create_texture(16, 8);
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    state.create_texture(max_size + 1, 8);
    EXPECT_FALSE(state.has_texture());
    EXPECT_EQ(state.width(), 16);
    EXPECT_EQ(state.height(), 8);
    const auto px = image(16, 8, 1);
    state.upload(px.data(), 16, 8);
    EXPECT_FALSE(state.has_texture());
}

}  // namespace
}  // namespace quilvane
