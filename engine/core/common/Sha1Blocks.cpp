#include "engine/core/common/Sha1Blocks.h"

#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace core::common {
namespace {

inline uint32_t LoadBig32(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, 4);
    return __builtin_bswap32(value);
}

// The message schedule lives in a 16-word ring.
#define SHA1_W(i) (w[(i)&15] = std::rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define SHA1_W0(i) w[i]
#define SHA1_ROUND(wi, f, k, a, b, c, d, e)  \
    e += std::rotl(a, 5) + (f) + (k) + (wi); \
    b = std::rotl(b, 30);
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// Five rounds with rotating roles, so the working variables never move.
#define SHA1_R5(first, f, k, wexpr)                            \
    SHA1_ROUND(wexpr(first), f(b, c, d), k, a, b, c, d, e)     \
    SHA1_ROUND(wexpr(first + 1), f(a, b, c), k, e, a, b, c, d) \
    SHA1_ROUND(wexpr(first + 2), f(e, a, b), k, d, e, a, b, c) \
    SHA1_ROUND(wexpr(first + 3), f(d, e, a), k, c, d, e, a, b) \
    SHA1_ROUND(wexpr(first + 4), f(c, d, e), k, b, c, d, e, a)

#if defined(__x86_64__)

// One group of four rounds (group k covers rounds 4k..4k+3) while the
// schedule for later groups is prepared in the other message registers.
template <int k>
__attribute__((target("sha,sse4.1"), always_inline)) inline void ShaGroup(__m128i& abcd, __m128i (&e)[2],
                                                                          __m128i (&msg)[4]) {
    __m128i& current = e[k & 1];
    __m128i& next = e[(k + 1) & 1];
    __m128i& m = msg[k & 3];
    if constexpr (k == 0) {
        current = _mm_add_epi32(current, m);
    } else {
        current = _mm_sha1nexte_epu32(current, m);
    }
    next = abcd;
    if constexpr (k >= 3) msg[(k + 1) & 3] = _mm_sha1msg2_epu32(msg[(k + 1) & 3], m);
    abcd = _mm_sha1rnds4_epu32(abcd, current, k / 5);
    if constexpr (k >= 1) msg[(k + 3) & 3] = _mm_sha1msg1_epu32(msg[(k + 3) & 3], m);
    if constexpr (k >= 2) msg[(k + 2) & 3] = _mm_xor_si128(msg[(k + 2) & 3], m);
}

template <int... k>
__attribute__((target("sha,sse4.1"), always_inline)) inline void ShaGroups(std::integer_sequence<int, k...>,
                                                                           __m128i& abcd, __m128i (&e)[2],
                                                                           __m128i (&msg)[4]) {
    (ShaGroup<k>(abcd, e, msg), ...);
}

#endif

}  // namespace

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBig32(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

        SHA1_R5(0, SHA1_F1, 0x5A827999, SHA1_W0)
        SHA1_R5(5, SHA1_F1, 0x5A827999, SHA1_W0)
        SHA1_R5(10, SHA1_F1, 0x5A827999, SHA1_W0)
        SHA1_ROUND(w[15], SHA1_F1(b, c, d), 0x5A827999, a, b, c, d, e)
        SHA1_ROUND(SHA1_W(16), SHA1_F1(a, b, c), 0x5A827999, e, a, b, c, d)
        SHA1_ROUND(SHA1_W(17), SHA1_F1(e, a, b), 0x5A827999, d, e, a, b, c)
        SHA1_ROUND(SHA1_W(18), SHA1_F1(d, e, a), 0x5A827999, c, d, e, a, b)
        SHA1_ROUND(SHA1_W(19), SHA1_F1(c, d, e), 0x5A827999, b, c, d, e, a)
        SHA1_R5(20, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        SHA1_R5(25, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        SHA1_R5(30, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        SHA1_R5(35, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        SHA1_R5(40, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        SHA1_R5(45, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        SHA1_R5(50, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        SHA1_R5(55, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        SHA1_R5(60, SHA1_F2, 0xCA62C1D6, SHA1_W)
        SHA1_R5(65, SHA1_F2, 0xCA62C1D6, SHA1_W)
        SHA1_R5(70, SHA1_F2, 0xCA62C1D6, SHA1_W)
        SHA1_R5(75, SHA1_F2, 0xCA62C1D6, SHA1_W)

        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#if defined(__x86_64__)

__attribute__((target("sha,sse4.1"))) void Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* blocks,
                                                                   size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i savedAbcd = abcd;
        const __m128i savedE = e0;
        __m128i e[2] = {e0, _mm_setzero_si128()};
        __m128i msg[4];
        for (int i = 0; i < 4; ++i) {
            msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
        }
        ShaGroups(std::make_integer_sequence<int, 20>(), abcd, e, msg);
        e0 = _mm_sha1nexte_epu32(e[0], savedE);
        abcd = _mm_add_epi32(abcd, savedAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// Asks the processor directly: not every compiler knows "sha" as a feature
// name for __builtin_cpu_supports.
bool HasShaExtensions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const bool sha = (ebx & (1u << 29)) != 0;
    return sse41 && sha;
}

#else

void Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* blocks, size_t count) {
    Sha1BlocksPortable(state, blocks, count);
}

bool HasShaExtensions() { return false; }

#endif

Sha1BlockFunction BestSha1Blocks() {
    static const Sha1BlockFunction best = HasShaExtensions() ? Sha1BlocksShaExtensions : Sha1BlocksPortable;
    return best;
}

}  // namespace core::common
