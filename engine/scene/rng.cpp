/*
 * Seeds the generator and refills its 624 outputs in bulk. Rng::regenerate() picks a group width
 * at run time and hands both arrays to regenerate_with(), which advances the state in place and
 * then tempers it into the outputs. The scalar and vector twists compute the same function, so
 * words left over at the edges of the groups can go one at a time. Because the update is in place,
 * the order of the loops is part of the algorithm.
 */
#include "engine/scene/rng.h"

#include "engine/sse2.h"
#if QUILVANE_X86_DISPATCH
#include <immintrin.h>
#endif

namespace quilvane {

namespace {

constexpr int kStateSize = 624;
constexpr int kMiddle = 397;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;

// Joins the top bit of current to the low 31 bits of next; an odd y also mixes in kMatrix. For
// current = 0x80000000, next = 1 and far = 0, y is 0x80000001 and the result is 0x40000000 ^
// 0x9908B0DF = 0xD908B0DF.
std::uint32_t twist(std::uint32_t current, std::uint32_t next, std::uint32_t far) {
    const std::uint32_t y = (current & 0x80000000u) | (next & 0x7FFFFFFFu);
    return far ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrix : 0u);
}

// Four words at once: out[i] = twist(s[i], s[i + 1], far[i]) for i = 0..3.
void twist4(std::uint32_t* s, const std::uint32_t* far) {
    const __m128i upper = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i lower = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i mag = _mm_set1_epi32(static_cast<int>(kMatrix));
    // An aligned load, so s must lie on a 16-byte boundary; s + 1 and far do not, hence the
    // unaligned loads below.
    const __m128i current = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far));
    const __m128i y = _mm_or_si128(_mm_and_si128(current, upper), _mm_and_si128(next, lower));
    // All ones in the lanes where y is odd, so the mask picks kMatrix or 0 without a branch.
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(y, one), one);
    const __m128i result =
        _mm_xor_si128(_mm_xor_si128(f, _mm_srli_epi32(y, 1)), _mm_and_si128(odd, mag));
    _mm_store_si128(reinterpret_cast<__m128i*>(s), result);
}

// The output function of four words at once.
void temper4(const std::uint32_t* s, std::uint32_t* out) {
    const __m128i b = _mm_set1_epi32(static_cast<int>(0x9D2C5680u));
    const __m128i c = _mm_set1_epi32(static_cast<int>(0xEFC60000u));
    __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), c));
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 18));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), y);
}

#if QUILVANE_X86_DISPATCH
// The same, eight words at once.
QUILVANE_TARGET_AVX2 void twist8(std::uint32_t* s, const std::uint32_t* far) {
    const __m256i upper = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i lower = _mm256_set1_epi32(0x7FFFFFFF);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i mag = _mm256_set1_epi32(static_cast<int>(kMatrix));
    // The state is aligned to 16 bytes only, so these 32-byte loads and the store must be the
    // unaligned kind.
    const __m256i current = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far));
    const __m256i y =
        _mm256_or_si256(_mm256_and_si256(current, upper), _mm256_and_si256(next, lower));
    const __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(y, one), one);
    const __m256i result =
        _mm256_xor_si256(_mm256_xor_si256(f, _mm256_srli_epi32(y, 1)), _mm256_and_si256(odd, mag));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s), result);
}

QUILVANE_TARGET_AVX2 void temper8(const std::uint32_t* s, std::uint32_t* out) {
    const __m256i b = _mm256_set1_epi32(static_cast<int>(0x9D2C5680u));
    const __m256i c = _mm256_set1_epi32(static_cast<int>(0xEFC60000u));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), b));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), c));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), y);
}
#endif

struct Groups4 {
    static void twist(std::uint32_t* s, const std::uint32_t* far) { twist4(s, far); }
    static void temper(const std::uint32_t* s, std::uint32_t* out) { temper4(s, out); }
};
#if QUILVANE_X86_DISPATCH
struct Groups8 {
    QUILVANE_TARGET_AVX2 static void twist(std::uint32_t* s, const std::uint32_t* far) {
        twist8(s, far);
    }
    QUILVANE_TARGET_AVX2 static void temper(const std::uint32_t* s, std::uint32_t* out) {
        temper8(s, out);
    }
};
#endif

// One regeneration of the state, with groups of `width` words, and the tempered outputs.
// Words 0..226 take their far word from 397..623, not yet regenerated; each group reads
// the next word before the following group rewrites it. Words 227..622 take their far
// word from 0..395, regenerated at least 220 words before.
template <int width, class Groups>
QUILVANE_ALWAYS_INLINE void regenerate_with(std::uint32_t* state, std::uint32_t* output) {
    int i = 0;
    for (; i + width <= kStateSize - kMiddle; i += width) {
        Groups::twist(state + i, state + i + kMiddle);
    }
    // With either width the groups stop at 224, since another would run past word 226; words
    // 224..226 are done singly.
    for (; i < kStateSize - kMiddle; ++i) {
        state[i] = twist(state[i], state[i + 1], state[i + kMiddle]);
    }
    // Width 4 runs this for word 227 alone, width 8 for words 227..231.
    for (; i % width != 0; ++i) {  // the groups below start aligned
        state[i] = twist(state[i], state[i + 1], state[i + kMiddle - kStateSize]);
    }
    // A group that included word 623 would read its next word from state[624], past the array, so
    // the groups stop before it.
    for (; i + width <= kStateSize - 1; i += width) {
        Groups::twist(state + i, state + i + kMiddle - kStateSize);
    }
    for (; i < kStateSize - 1; ++i) {
        state[i] = twist(state[i], state[i + 1], state[i + kMiddle - kStateSize]);
    }
    // The next word wraps round to state[0], which must already be regenerated, so this step comes
    // last.
    state[kStateSize - 1] = twist(state[kStateSize - 1], state[0], state[kMiddle - 1]);
    static_assert(kStateSize % width == 0);
    // Tempering reads the state without changing it, since the next regeneration needs the raw
    // words.
    for (i = 0; i < kStateSize; i += width) {
        Groups::temper(state + i, output + i);
    }
}

}  // namespace

namespace rng_detail {

void regenerate_baseline(std::uint32_t* state, std::uint32_t* output) {
    regenerate_with<4, Groups4>(state, output);
}

#if QUILVANE_X86_DISPATCH
QUILVANE_TARGET_AVX2 void regenerate_avx2(std::uint32_t* state, std::uint32_t* output) {
    regenerate_with<8, Groups8>(state, output);
}
#endif

}  // namespace rng_detail

// Leaves the 624 outputs unset: index_ starts at kStateSize, so the first draw regenerates before
// it reads one. Adding i keeps a zero seed from giving an all-zero state: state_[1] is then 1.
Rng::Rng(std::uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < kStateSize; ++i) {
        const std::uint32_t prev = state_[i - 1];
        state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
    }
    for (int i = kStateSize; i < kStateSize + 4; ++i) {
        output_[i] = 0;  // the padding, read but never used
    }
}

// Discards whatever outputs are left, so next_u32() calls it only when all 624 are spent.
void Rng::regenerate() {
#if QUILVANE_X86_DISPATCH
    if (cpu_features().avx2) {
        rng_detail::regenerate_avx2(state_, output_);
        index_ = 0;
        return;
    }
#endif
    rng_detail::regenerate_baseline(state_, output_);
    index_ = 0;
}

}  // namespace quilvane
