#include "Sha256Lanes.h"

#include <openssl/sha.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

alignas(16) const std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t initial_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::size_t block_bytes = 64;

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// The state as the round instructions hold it: ABEF and CDGH.
struct lane_state {
    __m128i abef;
    __m128i cdgh;
};

SHA_TARGET inline lane_state load_state(const std::uint32_t* h) {
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    return {_mm_alignr_epi8(dcba, efgh, 8), _mm_blend_epi16(efgh, dcba, 0xF0)};
}

SHA_TARGET inline void store_state(const lane_state& s, std::uint32_t* h) {
    const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// A block's sixteen message words, four to a register, in the rounds' order.
struct schedule {
    __m128i w[4];
};

SHA_TARGET inline schedule load_block(const std::uint8_t* p) {
    const __m128i big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    schedule s;
    for (int i = 0; i < 4; ++i)
        s.w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), big_endian);
    return s;
}

// Four rounds with the words of group r, then the words of group r + 4.
SHA_TARGET inline void four_rounds(lane_state& s, schedule& m, int r) {
    __m128i words =
        _mm_add_epi32(m.w[r & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(round_constants + 4 * r)));
    s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, words);
    s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, _mm_shuffle_epi32(words, 0x0E));
    if (r < 12) {
        __m128i next = _mm_sha256msg1_epu32(m.w[r & 3], m.w[(r + 1) & 3]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(m.w[(r + 3) & 3], m.w[(r + 2) & 3], 4));
        m.w[r & 3] = _mm_sha256msg2_epu32(next, m.w[(r + 3) & 3]);
    }
}

SHA_TARGET void compress_one(std::uint32_t* h, const std::uint8_t* p, std::size_t blocks) {
    lane_state s = load_state(h);
    for (; blocks != 0; --blocks, p += block_bytes) {
        const lane_state before = s;
        schedule m = load_block(p);
#pragma GCC unroll 16
        for (int r = 0; r < 16; ++r) four_rounds(s, m, r);
        s.abef = _mm_add_epi32(s.abef, before.abef);
        s.cdgh = _mm_add_epi32(s.cdgh, before.cdgh);
    }
    store_state(s, h);
}

// The same number of blocks of two messages, their rounds interleaved.
SHA_TARGET void compress_two(std::uint32_t* ha, const std::uint8_t* pa, std::uint32_t* hb, const std::uint8_t* pb,
                             std::size_t blocks) {
    lane_state a = load_state(ha);
    lane_state b = load_state(hb);
    for (; blocks != 0; --blocks, pa += block_bytes, pb += block_bytes) {
        const lane_state a_before = a;
        const lane_state b_before = b;
        schedule ma = load_block(pa);
        schedule mb = load_block(pb);
#pragma GCC unroll 16
        for (int r = 0; r < 16; ++r) {
            four_rounds(a, ma, r);
            four_rounds(b, mb, r);
        }
        a.abef = _mm_add_epi32(a.abef, a_before.abef);
        a.cdgh = _mm_add_epi32(a.cdgh, a_before.cdgh);
        b.abef = _mm_add_epi32(b.abef, b_before.abef);
        b.cdgh = _mm_add_epi32(b.cdgh, b_before.cdgh);
    }
    store_state(a, ha);
    store_state(b, hb);
}

bool has_sha_instructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool sse41 = (ecx & bit_SSE4_1) != 0 && (ecx & bit_SSSE3) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return sse41 && (ebx & bit_SHA) != 0;
}

// A job in a lane: its state and the whole blocks not yet hashed.
struct lane {
    DigestJob* job = nullptr;
    std::uint32_t state[8];
    const std::uint8_t* next = nullptr;
    std::size_t blocks_left = 0;

    void start(DigestJob* j) {
        job = j;
        std::memcpy(state, initial_state, sizeof state);
        next = j->data;
        blocks_left = j->size / block_bytes;
    }
    void advance(std::size_t blocks) {
        next += blocks * block_bytes;
        blocks_left -= blocks;
    }
    // The bytes after the last whole block, the padding and the length.
    void finish() {
        const std::size_t tail = job->size % block_bytes;
        std::uint8_t last[2 * block_bytes] = {};
        if (tail != 0) std::memcpy(last, next, tail);
        last[tail] = 0x80;
        const std::size_t blocks = tail < block_bytes - 8 ? 1 : 2;
        const std::uint64_t bits = static_cast<std::uint64_t>(job->size) * 8;
        for (int i = 0; i < 8; ++i) last[blocks * block_bytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
        compress_one(state, last, blocks);
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k) job->digest[4 * i + k] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * k));
        job = nullptr;
    }
};

void hash_in_lanes(DigestJob* jobs, std::size_t count) {
    lane lanes[2];
    std::size_t taken = 0;
    for (;;) {
        for (lane& l : lanes) {
            // A job without whole blocks ends as soon as it starts.
            while (!l.job && taken < count) {
                l.start(&jobs[taken++]);
                if (l.blocks_left == 0) l.finish();
            }
        }
        lane& a = lanes[0];
        lane& b = lanes[1];
        if (a.job && b.job) {
            const std::size_t blocks = std::min(a.blocks_left, b.blocks_left);
            compress_two(a.state, a.next, b.state, b.next, blocks);
            a.advance(blocks);
            b.advance(blocks);
        } else if (a.job || b.job) {
            lane& only = a.job ? a : b;
            compress_one(only.state, only.next, only.blocks_left);
            only.advance(only.blocks_left);
        } else {
            return;
        }
        for (lane& l : lanes)
            if (l.job && l.blocks_left == 0) l.finish();
    }
}

}  // namespace
#endif

void sha256_jobs(DigestJob* jobs, std::size_t count) {
#if defined(__x86_64__)
    static const bool lanes = has_sha_instructions();
    if (lanes) {
        hash_in_lanes(jobs, count);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) SHA256(jobs[i].data, jobs[i].size, jobs[i].digest);
}
