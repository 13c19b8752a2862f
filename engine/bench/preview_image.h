#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/check.h"
#include "engine/trace/tile.h"

namespace quilvane {

// The RGBA8 image the workers fill and the UI shows while a run goes on. Pixels are
// stored as one 32-bit word each (bytes R, G, B, A in memory order on little-endian
// targets) and written and read through relaxed atomic access, so the UI's unlocked
// reads during a run are well-defined; a frame may still show a tile half done.
//
// Each finished tile is also recorded, in order of completion, so the UI can
// copy only what changed since its last look (see finished_tile()).
class PreviewImage {
  public:
    PreviewImage() { reset(1920, 1080); }

    // Resizes and zeroes the image and empties the record of finished tiles,
    // which gets room for every tile of `tile_size`; only while no worker runs.
    void reset(std::int32_t w, std::int32_t h, std::int32_t tile_size = 16) {
        width = w;
        height = h;
        words_.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
        const std::int32_t t = tile_size > 0 ? tile_size : 1;
        finished_capacity_ =
            static_cast<std::size_t>((w + t - 1) / t) * static_cast<std::size_t>((h + t - 1) / t);
        finished_ = std::make_unique<FinishedSlot[]>(finished_capacity_);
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

    // Called by the worker that has written the last pixel of a tile: counts it
    // in tiles_done and records it. No lock, no allocation.
    void finish_tile(const Tile& tile) {
        const auto slot =
            static_cast<std::size_t>(tiles_done.fetch_add(1, std::memory_order_relaxed));
        if (slot < finished_capacity_) {
            FinishedSlot& s = finished_[slot];
            s.rect = tile;
            s.ready.store(true, std::memory_order_release);
        }
    }

    // The tile finished `index`-th since the last reset, once its pixels are all
    // visible to the caller; nothing while that tile is still being written
    // (or was never recorded).
    bool finished_tile(std::size_t index, Tile& rect) const {
        if (index >= finished_capacity_ ||
            !finished_[index].ready.load(std::memory_order_acquire)) {
            return false;
        }
        rect = finished_[index].rect;
        return true;
    }

    // The pixel words, row-major, for reading rectangles that finished_tile()
    // has returned: nothing writes those any more until the next reset.
    const std::uint32_t* words() const { return words_.data(); }

  private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        DCHECK_GE(x, 0);
        DCHECK_LT(x, width);
        DCHECK_GE(y, 0);
        DCHECK_LT(y, height);
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    struct FinishedSlot {
        Tile rect;
        std::atomic<bool> ready{false};
    };

    std::vector<std::uint32_t> words_;
    std::unique_ptr<FinishedSlot[]> finished_;
    std::size_t finished_capacity_ = 0;
};

}  // namespace quilvane
