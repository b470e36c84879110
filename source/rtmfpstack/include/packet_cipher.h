#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "aesni_cbc.h"
#include "packet_protection.h"
#include "session_keys.h"

namespace rtmfplib::impl {

// The half of a session's packet protection that Encryption and Decryption
// share: the mode, the AES-128-CBC key schedule of one direction, or the key
// of the simple XOR scheme where a setting allows that scheme.
class packet_cipher {
public:
    packet_cipher(const packet_cipher&) = delete;
    packet_cipher& operator=(const packet_cipher&) = delete;
    virtual ~packet_cipher();

    static constexpr std::int32_t simple_mode = 1;

    std::int32_t mode() const { return mode_; }
    // Keys this direction with the first 16 bytes of key.
    void set_key(const std::uint8_t* key);
    // The AES key schedule for ciphering several packets at once; null in
    // the simple scheme or where the processor has no AES instructions.
    const aes128_schedule* batch_schedule() const { return batch_schedule_.get(); }
    // HMACs and sequence numbers of this direction.
    const packet_protection& protection() const { return protection_; }
    // The HMAC of this direction over an encrypted packet, cut to its length.
    void packet_hmac(const std::uint8_t* encrypted, std::uint32_t length, std::uint8_t* out) const;

protected:
    explicit packet_cipher(bool encrypting);

    // Takes the mode of keys, the cipher and HMAC keys of this direction and
    // its protection. A request for the simple scheme is refused (false,
    // nothing changed) unless the setting allows it.
    bool assign_mode_and_key(const session_keys& keys, const std::array<std::uint8_t, 32>& key,
                             const std::array<std::uint8_t, 32>& hmac_key, const packet_protection& protection);
    // length must be a multiple of 16 in AES mode.
    bool run(const std::uint8_t* input, std::uint32_t length, const std::uint8_t* iv, std::uint8_t* output);

private:
    struct aes_state;
    std::unique_ptr<aes_state> aes_;
    std::unique_ptr<aes128_schedule> batch_schedule_;
    std::int32_t mode_ = 0;
    std::array<std::uint8_t, 16> xor_key_{};
    std::array<std::uint8_t, 32> hmac_key_{};
    packet_protection protection_;
    bool encrypting_;
};

}  // namespace rtmfplib::impl
