#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "session_keys.h"

// Checksums, session id scrambling, key derivation, random bytes and digests
// of the packet protection. Every cipher and digest is OpenSSL's.
namespace rtmfplib {

using byte_vector = std::vector<std::uint8_t>;

// The key of every packet without a session key of its own.
extern const std::array<std::uint8_t, 16> default_session_key;

// The ones'-complement sum of the reader's remaining bytes as big-endian
// 16-bit words; a last odd byte counts as it is.
std::uint16_t packet_checksum(byte_reader reader);
// The same sum of length bytes at from, which are copied to `to` on the way
// (the two must not overlap).
std::uint16_t packet_checksum_copy(const std::uint8_t* from, std::uint32_t length, std::uint8_t* to);

// Writes id XOR words 1 and 2 of the datagram into its first 4 bytes; the
// datagram must hold at least 12 bytes.
void scramble_session_id(std::uint32_t id, std::uint8_t* datagram);
// The session id of a datagram (0: none); a datagram shorter than 12 bytes
// reads as if zero-filled.
std::uint32_t unscramble_session_id(const std::uint8_t* datagram, std::uint32_t length);

// The simple scheme: byte j XOR key byte j mod 16; its own inverse.
void xor_crypt(const std::uint8_t* input, std::uint32_t length, const std::uint8_t* key, std::uint8_t* output);

// HMAC-SHA256 keys from the shared secret (its minimal big-endian form) and
// the two session key components: the cipher keys of both directions, and
// the packet HMAC keys derived from them (RFC 7425 §4.6.3, §4.6.4).
void derive_session_keys(const byte_vector& secret, const byte_vector& far_nonce, const byte_vector& own_nonce,
                         session_keys& keys);

byte_vector hmac_sha256(const byte_vector& key, const byte_vector& message);
std::array<std::uint8_t, 32> sha256(const byte_vector& bytes);

// Fills buffer from the cryptographic random generator. false when the
// generator failed or could not vouch for its bytes: the caller must then not
// use them.
[[nodiscard]] bool random_bytes(std::uint8_t* buffer, std::uint32_t n);

// The generator random_bytes draws from, with OpenSSL's RAND_bytes
// convention (1 success). Tests put a failing one in place.
using random_source = int (*)(unsigned char* buffer, int n);
random_source set_random_source(random_source source);

// Whether a session may be switched to the simple XOR scheme. Off by default:
// the scheme's key shows through the known padding of every packet.
struct crypto_settings {
    bool allow_simple_encryption = false;
};
crypto_settings& crypto_config();

}  // namespace rtmfplib
