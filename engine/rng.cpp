/*
 * Seeds and advances the generator's state. The constructor only fills the state; the first draw
 * finds index_ at the end and calls regenerate(), which rewrites all 624 words in place, then
 * tempers them into output_ and resets index_. The vector and scalar steps must give identical
 * words, since they take turns within one pass.
 */
#include "engine/rng.h"

#include <emmintrin.h>

namespace quilvane {

namespace {

constexpr int n = 624;
constexpr int m = 397;
constexpr std::uint32_t matrix = 0x9908B0DFu;

// Joins the top bit of one word to the low 31 bits of the next, shifts right by one and mixes in
// far, plus the constant when the bit shifted out was 1.
std::uint32_t twist(std::uint32_t current, std::uint32_t next, std::uint32_t far) {
    const std::uint32_t y = (current & 0x80000000u) | (next & 0x7FFFFFFFu);
    return far ^ (y >> 1) ^ ((y & 1u) != 0 ? matrix : 0u);
}

// Four words at once: out[i] = twist(s[i], s[i + 1], far[i]) for i = 0..3.
void twist4(std::uint32_t* s, const std::uint32_t* far) {
    const __m128i upper = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i lower = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i mag = _mm_set1_epi32(static_cast<int>(matrix));
    // Aligned load: s must lie a multiple of four words into the state. The addresses s + 1 and
    // far need not be aligned, hence the unaligned loads.
    const __m128i current = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far));
    const __m128i y = _mm_or_si128(_mm_and_si128(current, upper), _mm_and_si128(next, lower));
    // All ones in lanes where y is odd, so the mask selects the constant or zero without a branch.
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

// The tempering loop runs in whole groups of four up to the last word.
static_assert(n % 4 == 0);

}  // namespace

Rng::Rng(std::uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < n; ++i) {
        const std::uint32_t prev = state_[i - 1];
        state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(i);
    }
    for (int i = n; i < n + 4; ++i) {
        output_[i] = 0;  // the padding, read but never used
    }
}

void Rng::regenerate() {
    int i = 0;
    // Words 0..226 take their far word from 397..623, not yet regenerated. Each group
    // of four reads the next word before the following group rewrites it.
    for (; i + 4 <= n - m; i += 4) {
        twist4(state_ + i, state_ + i + m);
    }
    // The groups stop at 224, leaving words 224 to 226.
    for (; i < n - m; ++i) {
        state_[i] = twist(state_[i], state_[i + 1], state_[i + m]);
    }
    // Words 227..622 take their far word from 0..395, already regenerated.
    for (; (i % 4) != 0; ++i) {
        state_[i] = twist(state_[i], state_[i + 1], state_[i + m - n]);
    }
    // Starts at 228, aligned again. The bound is n - 1 because twist4() also reads s[4]: a group
    // at 620 would read past the state.
    for (; i + 4 <= n - 1; i += 4) {
        twist4(state_ + i, state_ + i + m - n);
    }
    for (; i < n - 1; ++i) {
        state_[i] = twist(state_[i], state_[i + 1], state_[i + m - n]);
    }
    // The last word wraps round and takes the already regenerated word 0 as its next.
    state_[n - 1] = twist(state_[n - 1], state_[0], state_[m - 1]);
    // Tempered words go to their own array because the next regeneration needs the raw state.
    for (i = 0; i < n; i += 4) {
        temper4(state_ + i, output_ + i);
    }
    index_ = 0;
}

}  // namespace quilvane
