#include "rtmfp_crypt.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace rtmfplib {

const std::array<std::uint8_t, 16> default_session_key = {'A', 'd', 'o', 'b', 'e', ' ', 'S', 'y',
                                                          's', 't', 'e', 'm', 's', ' ', '0', '2'};

namespace {

std::uint32_t big_endian_word(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

random_source current_random_source = &RAND_bytes;

}  // namespace

// Big-endian 16-bit words summed eight bytes at a time: a 32-bit half is
// two words, and 2^16 counts as 1 once the sum is folded, so the halves add
// up to the same one's-complement sum. Every datagram is summed both ways,
// and a sealed one is copied in the same pass.
//
// A ones' complement sum comes out the same in either byte order, but with
// its two bytes swapped: the bulk is summed in the machine's order, without
// turning every word, and swapped once.

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The 32-bit halves of the whole 8-byte words of the first `bytes` bytes
// (a multiple of 32), 32 bytes a step.
__attribute__((target("avx2"))) std::uint64_t sum_halves_avx2(const std::uint8_t* p, std::uint32_t bytes,
                                                              std::uint8_t* copy_to) {
    const __m256i low_halves = _mm256_set1_epi64x(0xFFFFFFFF);
    __m256i sums = _mm256_setzero_si256();
    for (std::uint32_t at = 0; at < bytes; at += 32) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
        if (copy_to) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy_to + at), words);
        sums = _mm256_add_epi64(sums, _mm256_and_si256(words, low_halves));
        sums = _mm256_add_epi64(sums, _mm256_srli_epi64(words, 32));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

bool checksum_has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#else
std::uint64_t sum_halves_avx2(const std::uint8_t*, std::uint32_t, std::uint8_t*) { return 0; }
bool checksum_has_avx2() { return false; }
#endif

std::uint16_t ones_complement_sum(const std::uint8_t* p, std::uint32_t n, std::uint8_t* copy_to) {
    std::uint64_t bulk = 0;
    if (n >= 32 && checksum_has_avx2()) {
        const std::uint32_t vectors = n / 32 * 32;
        bulk = sum_halves_avx2(p, vectors, copy_to);
        p += vectors;
        n -= vectors;
        if (copy_to) copy_to += vectors;
    }
    if (copy_to) std::memcpy(copy_to, p, n);
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        bulk += (word & 0xFFFFFFFF) + (word >> 32);
    }
    while (bulk >> 16) bulk = (bulk & 0xFFFF) + (bulk >> 16);
    std::uint64_t sum = bulk;
    if constexpr (std::endian::native == std::endian::little) sum = (bulk >> 8 | bulk << 8) & 0xFFFF;
    for (; n >= 2; p += 2, n -= 2) sum += std::uint32_t{p[0]} << 8 | p[1];
    // An odd last byte counts as a word of its own value.
    if (n == 1) sum += p[0];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

}  // namespace

std::uint16_t packet_checksum(byte_reader reader) {
    return ones_complement_sum(reader.current(), reader.remaining(), nullptr);
}

std::uint16_t packet_checksum_copy(const std::uint8_t* from, std::uint32_t length, std::uint8_t* to) {
    return ones_complement_sum(from, length, to);
}

void scramble_session_id(std::uint32_t id, std::uint8_t* datagram) {
    const std::uint32_t scrambled = id ^ big_endian_word(datagram + 4) ^ big_endian_word(datagram + 8);
    for (int i = 0; i < 4; ++i) datagram[i] = static_cast<std::uint8_t>(scrambled >> (24 - 8 * i));
}

std::uint32_t unscramble_session_id(const std::uint8_t* datagram, std::uint32_t length) {
    std::uint8_t words[12] = {};
    std::memcpy(words, datagram, std::min<std::uint32_t>(length, 12));
    return big_endian_word(words) ^ big_endian_word(words + 4) ^ big_endian_word(words + 8);
}

void xor_crypt(const std::uint8_t* input, std::uint32_t length, const std::uint8_t* key, std::uint8_t* output) {
    for (std::uint32_t j = 0; j < length; ++j) output[j] = input[j] ^ key[j % 16];
}

byte_vector hmac_sha256(const byte_vector& key, const byte_vector& message) {
    byte_vector out(32);
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(), &length);
    return out;
}

void derive_session_keys(const byte_vector& secret, const byte_vector& far_nonce, const byte_vector& own_nonce,
                         session_keys& keys) {
    const byte_vector a = hmac_sha256(far_nonce, own_nonce);
    const byte_vector b = hmac_sha256(own_nonce, far_nonce);
    const byte_vector encrypt = hmac_sha256(secret, a);
    const byte_vector decrypt = hmac_sha256(secret, b);
    std::copy(encrypt.begin(), encrypt.end(), keys.encrypt_key.begin());
    std::copy(decrypt.begin(), decrypt.end(), keys.decrypt_key.begin());
    const byte_vector hmac_send = hmac_sha256(secret, encrypt);
    const byte_vector hmac_receive = hmac_sha256(secret, decrypt);
    std::copy(hmac_send.begin(), hmac_send.end(), keys.hmac_send_key.begin());
    std::copy(hmac_receive.begin(), hmac_receive.end(), keys.hmac_receive_key.begin());
}

std::array<std::uint8_t, 32> sha256(const byte_vector& bytes) {
    std::array<std::uint8_t, 32> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    return digest;
}

bool random_bytes(std::uint8_t* buffer, std::uint32_t n) {
    return current_random_source(buffer, static_cast<int>(n)) == 1;
}

random_source set_random_source(random_source source) {
    return std::exchange(current_random_source, source ? source : &RAND_bytes);
}

crypto_settings& crypto_config() {
    static crypto_settings settings;
    return settings;
}

}  // namespace rtmfplib
