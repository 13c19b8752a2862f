#pragma once

#include <cmath>
#include <cstdint>

#include "engine/sse2.h"

#include "engine/check.h"
#include "engine/cpu_features.h"
#include "engine/scene/vec3.h"

namespace quilvane {

// The regeneration of the generator's 624 state words and of their tempered outputs,
// four or eight words at a time: the same words either way. Exposed for the tests.
namespace rng_detail {
void regenerate_baseline(std::uint32_t* state, std::uint32_t* output);
#if QUILVANE_X86_DISPATCH
QUILVANE_TARGET_AVX2 void regenerate_avx2(std::uint32_t* state, std::uint32_t* output);
#endif
}  // namespace rng_detail

// The standard 32-bit Mersenne Twister (MT19937); the sequence and the order in which
// the engine consumes it define the rendered image. The state is regenerated four
// words at a time (eight on processors with AVX2, chosen at run time), which the
// recurrence allows because every word depends only on words at least 227 positions
// away or already regenerated; the outputs are tempered in the same groups right
// after, so a draw is a load.
class Rng {
  public:
    explicit Rng(std::uint32_t seed);

    std::uint32_t next_u32() {
        if (index_ >= kStateSize) {
            regenerate();
        }
        return output_[index_++];
    }

    // The next n outputs, not yet drawn, or null when fewer than n are left before the
    // next regeneration. The block is padded: up to four words past those n may be read.
    const std::uint32_t* upcoming(int n) const {
        return index_ + n <= kStateSize ? output_ + index_ : nullptr;
    }
    // Draws n outputs that upcoming(n) has shown.
    void skip(int n) {
        DCHECK_GE(n, 0);
        DCHECK_LE(index_ + n, kStateSize);
        index_ += n;
    }

  private:
    static constexpr int kStateSize = 624;
    void regenerate();

    alignas(16) std::uint32_t state_[kStateSize];
    alignas(16) std::uint32_t output_[kStateSize + 4];  // the tempered state, padded
    int index_ = kStateSize;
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
        // Two triples are converted and tested together: the first accepted is taken and
        // only its draws, and those before it, are consumed, so the generator ends where
        // taking the triples one by one leaves it. About half of all triples are
        // rejected; deciding between two at once turns the branch the processor most
        // often mispredicts here into a choice of index.
        if (const std::uint32_t* u = rng.upcoming(6)) {
            // -1 + 2 x (top 24 bits) / 2^24, where the scaling is exact, as in
            // random_range(). Lane j of each vector belongs to triple j.
            const __m128i a =
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)), 8);
            const __m128i b =
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 4)), 8);
            const __m128i z_bits = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 3, 0));  // u0, u3
            const __m128i y_bits = _mm_unpacklo_epi32(_mm_srli_si128(a, 4), b);    // u1, u4
            const __m128i x_bits =
                _mm_unpacklo_epi32(_mm_srli_si128(a, 8), _mm_srli_si128(b, 4));  // u2, u5
            const __m128d scale = _mm_set1_pd(2.0 / 16777216.0);
            const __m128d minus_one = _mm_set1_pd(-1.0);
            alignas(16) double z[2];
            alignas(16) double y[2];
            alignas(16) double x[2];
            alignas(16) double s[2];
            const __m128d zv = _mm_add_pd(minus_one, _mm_mul_pd(_mm_cvtepi32_pd(z_bits), scale));
            const __m128d yv = _mm_add_pd(minus_one, _mm_mul_pd(_mm_cvtepi32_pd(y_bits), scale));
            const __m128d xv = _mm_add_pd(minus_one, _mm_mul_pd(_mm_cvtepi32_pd(x_bits), scale));
            // x^2 + y^2 + z^2 in the scalar order: (x x + y y) + z z.
            const __m128d sv =
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(xv, xv), _mm_mul_pd(yv, yv)), _mm_mul_pd(zv, zv));
            const int inside = _mm_movemask_pd(_mm_cmplt_pd(sv, _mm_set1_pd(1.0)));
            if (inside == 0) {
                rng.skip(6);
                continue;
            }
            _mm_store_pd(z, zv);
            _mm_store_pd(y, yv);
            _mm_store_pd(x, xv);
            _mm_store_pd(s, sv);
            const int j = (inside & 1) ^ 1;  // the first triple inside the unit ball
            rng.skip(3 + 3 * j);
            return Vec3{x[j], y[j], z[j]} * (1.0 / std::sqrt(s[j]));
        }
        const double z = random_range(rng, -1.0, 1.0);
        const double y = random_range(rng, -1.0, 1.0);
        const double x = random_range(rng, -1.0, 1.0);
        const double s = x * x + y * y + z * z;
        if (s < 1.0) {
            return Vec3{x, y, z} * (1.0 / std::sqrt(s));
        }
    }
}

}  // namespace quilvane
