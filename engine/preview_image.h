#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quilvane {

// The RGBA8 image the workers fill and the UI shows while a run goes on. Pixels are
// stored as one 32-bit word each (bytes R, G, B, A in memory order on little-endian
// targets) and written and read through relaxed atomic access, so the UI's unlocked
// reads during a run are well-defined; a frame may still show a tile half done.
class PreviewImage {
  public:
    PreviewImage() { reset(1920, 1080); }

    // Resizes and zeroes the image; only while no worker runs.
    void reset(std::int32_t w, std::int32_t h) {
        width = w;
        height = h;
        words_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
    }

    std::int32_t width = 1920;
    std::int32_t height = 1080;
    alignas(128) std::atomic<std::int32_t> tiles_done{0};
    std::atomic<std::int32_t> tiles_total{0};

    void store_pixel(std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g,
                     std::uint8_t b) {
        const std::uint8_t rgba[4] = {r, g, b, 255};
        std::uint32_t word;
        std::memcpy(&word, rgba, 4);
        std::atomic_ref<std::uint32_t>(words_[index(x, y)]).store(word, std::memory_order_relaxed);
    }

    // The four bytes of pixel (x, y): R, G, B, A.
    std::uint32_t load_pixel(std::int32_t x, std::int32_t y) const {
        return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(words_[index(x, y)]))
            .load(std::memory_order_relaxed);
    }

    // Copies the whole image as RGBA bytes, row-major, top row first.
    void copy_pixels(std::uint8_t* out) const {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const std::uint32_t word =
                std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(words_[i]))
                    .load(std::memory_order_relaxed);
            std::memcpy(out + i * 4, &word, 4);
        }
    }
    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> bytes(words_.size() * 4);
        copy_pixels(bytes.data());
        return bytes;
    }
    std::size_t byte_size() const { return words_.size() * 4; }

  private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    std::vector<std::uint32_t> words_;
};

}  // namespace quilvane
