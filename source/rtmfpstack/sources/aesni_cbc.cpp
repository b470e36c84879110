#include "aesni_cbc.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RTMFP_HAVE_AES_INSTRUCTIONS 1
#endif

namespace rtmfplib::impl {

#ifdef RTMFP_HAVE_AES_INSTRUCTIONS

namespace {

// Chains that run side by side: enough to cover the latency of one round on
// the processors this runs on, each of which starts one or two rounds a
// cycle.
constexpr int cbc_lane_limit = 8;

struct cbc_lane {
    const __m128i* keys;
    const std::uint8_t* input;
    std::uint8_t* output;
    std::uint32_t blocks_left;
    __m128i chain;
};

// Each round key is the one before with its words folded in order, then the
// key-generation assist of its last word (rotated, substituted and XORed
// with the round constant).
template <int RoundConstant>
__attribute__((target("aes"))) __m128i next_round_key(__m128i key) {
    const __m128i assist = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, RoundConstant), 0xFF);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 8));
    return _mm_xor_si128(key, assist);
}

// Runs every lane `steps` blocks on. The blocks of one step are independent,
// so their rounds overlap in the AES unit.
template <int Lanes>
__attribute__((target("aes"))) void run_cbc_lanes(cbc_lane* lanes, std::uint32_t steps) {
    __m128i state[Lanes];
#pragma GCC unroll 8
    for (int i = 0; i < Lanes; ++i) state[i] = lanes[i].chain;
    for (std::size_t at = 0; at < std::size_t{steps} * 16; at += 16) {
#pragma GCC unroll 8
        for (int i = 0; i < Lanes; ++i) {
            const __m128i plain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[i].input + at));
            state[i] = _mm_xor_si128(_mm_xor_si128(state[i], plain), lanes[i].keys[0]);
        }
#pragma GCC unroll 9
        for (int round = 1; round < 10; ++round) {
#pragma GCC unroll 8
            for (int i = 0; i < Lanes; ++i) state[i] = _mm_aesenc_si128(state[i], lanes[i].keys[round]);
        }
#pragma GCC unroll 8
        for (int i = 0; i < Lanes; ++i) {
            state[i] = _mm_aesenclast_si128(state[i], lanes[i].keys[10]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[i].output + at), state[i]);
        }
    }
#pragma GCC unroll 8
    for (int i = 0; i < Lanes; ++i) {
        lanes[i].chain = state[i];
        lanes[i].input += std::size_t{steps} * 16;
        lanes[i].output += std::size_t{steps} * 16;
        lanes[i].blocks_left -= steps;
    }
}

__attribute__((target("aes"))) void run_cbc_lanes(cbc_lane* lanes, int count, std::uint32_t steps) {
    switch (count) {
        case 1: return run_cbc_lanes<1>(lanes, steps);
        case 2: return run_cbc_lanes<2>(lanes, steps);
        case 3: return run_cbc_lanes<3>(lanes, steps);
        case 4: return run_cbc_lanes<4>(lanes, steps);
        case 5: return run_cbc_lanes<5>(lanes, steps);
        case 6: return run_cbc_lanes<6>(lanes, steps);
        case 7: return run_cbc_lanes<7>(lanes, steps);
        default: return run_cbc_lanes<cbc_lane_limit>(lanes, steps);
    }
}

}  // namespace

bool aes_instructions_available() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    }();
    return available;
}

__attribute__((target("aes"))) void expand_aes128_key(const std::uint8_t* key, aes128_schedule& schedule) {
    __m128i* keys = reinterpret_cast<__m128i*>(schedule.round_keys);
    keys[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    keys[1] = next_round_key<0x01>(keys[0]);
    keys[2] = next_round_key<0x02>(keys[1]);
    keys[3] = next_round_key<0x04>(keys[2]);
    keys[4] = next_round_key<0x08>(keys[3]);
    keys[5] = next_round_key<0x10>(keys[4]);
    keys[6] = next_round_key<0x20>(keys[5]);
    keys[7] = next_round_key<0x40>(keys[6]);
    keys[8] = next_round_key<0x80>(keys[7]);
    keys[9] = next_round_key<0x1B>(keys[8]);
    keys[10] = next_round_key<0x36>(keys[9]);
}

// Lanes take jobs in order; all lanes run as far as the shortest has left,
// then the finished ones take the next jobs.
__attribute__((target("aes"))) void cbc_encrypt_jobs(const cbc_job* jobs, std::size_t count) {
    cbc_lane lanes[cbc_lane_limit];
    int active = 0;
    std::size_t next = 0;
    for (;;) {
        for (; active < cbc_lane_limit && next < count; ++next) {
            const cbc_job& job = jobs[next];
            if (job.blocks == 0) continue;
            lanes[active++] = {reinterpret_cast<const __m128i*>(job.keys->round_keys), job.input, job.output,
                               job.blocks, _mm_loadu_si128(reinterpret_cast<const __m128i*>(job.iv))};
        }
        if (active == 0) return;
        std::uint32_t steps = lanes[0].blocks_left;
        for (int i = 1; i < active; ++i) steps = std::min(steps, lanes[i].blocks_left);
        run_cbc_lanes(lanes, active, steps);
        int kept = 0;
        for (int i = 0; i < active; ++i)
            if (lanes[i].blocks_left != 0) lanes[kept++] = lanes[i];
        active = kept;
    }
}

#else

bool aes_instructions_available() { return false; }
void expand_aes128_key(const std::uint8_t*, aes128_schedule&) {}
void cbc_encrypt_jobs(const cbc_job*, std::size_t) {}

#endif

}  // namespace rtmfplib::impl
