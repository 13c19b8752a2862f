/*
 * Holds the engine's random generator word for word to the standard Mersenne Twister, then checks
 * the unit draws and random directions built on it. Expected streams come from std::mt19937 under
 * the same seed, or from a second Rng used as a twin. Both sides must advance in step: one draw
 * too many or too few on either side shifts the comparisons that follow.
 */
#include "engine/scene/rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "engine/cpu_features.h"

namespace quilvane {
namespace {

TEST(Rng, IsTheStandardMersenneTwister) {
    Rng rng(5489);
    std::uint32_t v = 0;
    for (int i = 0; i < 10000; ++i)
        v = rng.next_u32();
    EXPECT_EQ(v, 4123659995u);  // the standard's check value for mt19937
    Rng seeded(42);
    EXPECT_EQ(seeded.next_u32(), 1608637542u);
}

TEST(Rng, MatchesTheStandardLibraryAcrossManyRegenerations) {
    // Seeds 0 and 0xFFFFFFFF are the ends of the 32-bit range. At 624 words a block, 5000 draws
    // use eight full blocks (4992 words) and 8 words of a ninth, so state carried wrongly between
    // blocks would show.
    for (const std::uint32_t seed : {0u, 1u, 42u, 12345u, 0xFFFFFFFFu}) {
        Rng rng(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 5000; ++i) {
            ASSERT_EQ(rng.next_u32(), static_cast<std::uint32_t>(reference())) << seed << " #" << i;
        }
    }
}

TEST(Rng, EveryRegenerationWidthGivesTheStandardSequence) {
    // Each instruction set's regeneration on its own, whichever the processor would pick:
    // several regenerations from the standard seeding, checked word by word.
    using Regenerate = void (*)(std::uint32_t*, std::uint32_t*);
    std::vector<std::pair<const char*, Regenerate>> widths{
        {"four words", rng_detail::regenerate_baseline}};
#if QUILVANE_X86_DISPATCH
    if (cpu_features().avx2) {
        widths.emplace_back("eight words", rng_detail::regenerate_avx2);
    } else {
        std::printf("[   INFO   ] skipping the eight-word regeneration: no AVX2 here\n");
    }
#endif
    for (const auto& [name, regenerate] : widths) {
        for (const std::uint32_t seed : {1u, 42u, 0xFFFFFFFFu}) {
            std::mt19937 reference(seed);
            alignas(32) std::uint32_t state[624];
            alignas(32) std::uint32_t output[628] = {};
            state[0] = seed;
            for (std::uint32_t i = 1; i < 624; ++i) {
                // The recurrence relies on unsigned arithmetic wrapping modulo 2^32.
                state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
            }
            for (int block = 0; block < 4; ++block) {
                // Advances state in place, so each call continues from the block before, as the
                // reference does without reseeding.
                regenerate(state, output);
                for (int i = 0; i < 624; ++i) {
                    ASSERT_EQ(output[i], static_cast<std::uint32_t>(reference()))
                        << name << ", seed " << seed << ", block " << block << ", word " << i;
                }
            }
        }
    }
}

TEST(Rng, UnitDrawKeepsTheTop24Bits) {
    EXPECT_EQ(unit_from_bits(0u), 0.0);
    // All ones keeps 2^24 - 1 after the shift, so the largest draw is still below 1.
    EXPECT_EQ(unit_from_bits(0xFFFFFFFFu), 16777215.0 / 16777216.0);
    EXPECT_EQ(unit_from_bits(0x000000FFu), 0.0);  // low byte ignored
    EXPECT_EQ(unit_from_bits(0x80000000u), 0.5);
}

// How many outputs a call consumed: advance a twin generator until it agrees.
template <class Draw>
int draws_consumed(std::uint32_t seed, Draw&& draw) {
    // The output that follows the draw marks where the generator stands. If the draw took three
    // words, next is the fourth output, and the twin yields it after skipping n = 3.
    Rng used(seed);
    draw(used);
    const std::uint32_t next = used.next_u32();
    Rng twin(seed);
    for (int n = 0; n < 1000; ++n) {
        // Peeks on a copy, so the twin itself moves just one word per pass.
        Rng probe = twin;
        if (probe.next_u32() == next)
            return n;
        twin.next_u32();
    }
    // No match within 1000 words. The caller's n % 3 check fails on this too, since -1 % 3 is -1.
    return -1;
}

TEST(Rng, UnitVectorHasLengthOneAndUsesWholeTriples) {
    bool saw_rejection = false;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        Rng rng(seed);
        const Vec3 v = random_unit_vector(rng);
        EXPECT_NEAR(length(v), 1.0, 1e-12);
        const int n = draws_consumed(seed, [](Rng& r) { random_unit_vector(r); });
        EXPECT_EQ(n % 3, 0) << seed;
        // More than three words means the first triple was rejected and drawn again; at least one
        // seed must take that path.
        saw_rejection |= n > 3;
    }
    EXPECT_TRUE(saw_rejection);
}

TEST(Rng, UnitVectorDrawsZThenYThenX) {
    int checked = 0;
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        Rng twin(seed);
        // Separate statements fix the draw order; as arguments of one call they would be evaluated
        // in an unspecified order.
        const double z = random_range(twin, -1, 1);
        const double y = random_range(twin, -1, 1);
        const double x = random_range(twin, -1, 1);
        const double s = x * x + y * y + z * z;
        if (s >= 1.0)
            continue;  // only seeds whose first triple is accepted
        Rng rng(seed);
        const Vec3 v = random_unit_vector(rng);
        // Multiplying by the reciprocal can round differently from dividing by the root, and the
        // comparisons below are exact.
        const double inv = 1.0 / std::sqrt(s);
        EXPECT_EQ(v.x, x * inv);
        EXPECT_EQ(v.y, y * inv);
        EXPECT_EQ(v.z, z * inv);
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

TEST(Rng, UnitVectorsFollowTheDefinitionAcrossRegenerations) {
    // The definition on the standard generator: -1 + 2 x (top 24 bits) / 2^24 for z, y
    // and x until x^2 + y^2 + z^2 < 1. Offsets 0 to 2 put every position of a triple at
    // the end of a block, where it straddles two blocks.
    auto coordinate = [](std::mt19937& reference) {
        return -1.0 + 2.0 * (static_cast<double>(static_cast<std::uint32_t>(reference()) >> 8) /
                             16777216.0);
    };
    // 624 is a multiple of 3, so at offset 0 triples end exactly with the block. After one skipped
    // word a triple takes words 622 and 623 (from 0) and one of the next block; after two, word
    // 623 and two of the next.
    for (int offset = 0; offset < 3; ++offset) {
        Rng rng(2024);
        std::mt19937 reference(2024);
        for (int k = 0; k < offset; ++k) {
            rng.next_u32();
            reference();
        }
        for (int i = 0; i < 2000; ++i) {
            Vec3 expected;
            for (;;) {
                const double z = coordinate(reference);
                const double y = coordinate(reference);
                const double x = coordinate(reference);
                const double s = x * x + y * y + z * z;
                if (s < 1.0) {
                    expected = Vec3{x, y, z} * (1.0 / std::sqrt(s));
                    break;
                }
            }
            const Vec3 v = random_unit_vector(rng);
            ASSERT_EQ(v.x, expected.x) << "offset " << offset << " #" << i;
            ASSERT_EQ(v.y, expected.y) << "offset " << offset << " #" << i;
            ASSERT_EQ(v.z, expected.z) << "offset " << offset << " #" << i;
        }
        // Right vectors are not enough: the generator must also stand at the same word as the
        // reference afterwards.
        EXPECT_EQ(rng.next_u32(), static_cast<std::uint32_t>(reference()));
    }
}

}  // namespace
}  // namespace quilvane
