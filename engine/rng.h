#pragma once

#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include "engine/vec3.h"

namespace quilvane {

// The standard 32-bit Mersenne Twister (MT19937); the sequence and the order in which
// the engine consumes it define the rendered image. The state is regenerated four
// words at a time, which the recurrence allows because every word depends only on
// words at least 227 positions away or already regenerated; the outputs are tempered
// four at a time right after, so a draw is a load.
class Rng {
  public:
    explicit Rng(std::uint32_t seed);

    std::uint32_t next_u32() {
        if (index_ >= state_size) {
            regenerate();
        }
        return output_[index_++];
    }

    // The next n outputs, not yet drawn, or null when fewer than n are left before the
    // next regeneration. The block is padded, so four words may be read from there.
    const std::uint32_t* upcoming(int n) const {
        return index_ + n <= state_size ? output_ + index_ : nullptr;
    }
    // Draws n outputs that upcoming(n) has shown.
    void skip(int n) { index_ += n; }

  private:
    static constexpr int state_size = 624;
    void regenerate();

    alignas(16) std::uint32_t state_[state_size];
    alignas(16) std::uint32_t output_[state_size + 4];  // the tempered state, padded
    int index_ = state_size;
};

// The top 24 bits of one output as a double in [0, 1).
inline double unit_from_bits(std::uint32_t u) {
    return static_cast<double>(u >> 8) * (1.0 / 16777216.0);
}

// [0, 1) with 24 significant bits: one draw.
inline double random_unit(Rng& rng) {
    return unit_from_bits(rng.next_u32());
}

inline double random_range(Rng& rng, double lo, double hi) {
    return lo + (hi - lo) * random_unit(rng);
}

// Uniform direction by rejection; z is drawn first, then y, then x.
inline Vec3 random_unit_vector(Rng& rng) {
    for (;;) {
        double z;
        double y;
        double x;
        if (const std::uint32_t* u = rng.upcoming(3)) {
            // The three draws converted together: -1 + 2 x (top 24 bits) / 2^24, where
            // the scaling is exact, as in random_range().
            const __m128i bits =
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)), 8);
            const __m128d scale = _mm_set1_pd(2.0 / 16777216.0);
            const __m128d minus_one = _mm_set1_pd(-1.0);
            const __m128d zy = _mm_add_pd(minus_one, _mm_mul_pd(_mm_cvtepi32_pd(bits), scale));
            const __m128d xw = _mm_add_pd(
                minus_one, _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(bits, bits)), scale));
            rng.skip(3);
            z = _mm_cvtsd_f64(zy);
            y = _mm_cvtsd_f64(_mm_unpackhi_pd(zy, zy));
            x = _mm_cvtsd_f64(xw);
        } else {
            z = random_range(rng, -1.0, 1.0);
            y = random_range(rng, -1.0, 1.0);
            x = random_range(rng, -1.0, 1.0);
        }
        const double s = x * x + y * y + z * z;
        if (s < 1.0) {
            return Vec3{x, y, z} * (1.0 / std::sqrt(s));
        }
    }
}

}  // namespace quilvane
