#pragma once

#include <cmath>
#include <cstdint>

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

  private:
    static constexpr int state_size = 624;
    void regenerate();

    alignas(16) std::uint32_t state_[state_size];
    alignas(16) std::uint32_t output_[state_size];  // the tempered state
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
