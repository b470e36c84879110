#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace rtmfplib {

// The 1024-bit MODP prime of the handshake's Diffie-Hellman group 2, as 128
// big-endian bytes.
const std::vector<std::uint8_t>& dh_group2_prime();

// One side of a Diffie-Hellman agreement in group 2.
class dh_exchange {
public:
    dh_exchange();
    ~dh_exchange();
    dh_exchange(const dh_exchange&) = delete;
    dh_exchange& operator=(const dh_exchange&) = delete;

    // Records the group and, for group 2, generates a key pair; any other
    // group is refused.
    bool init(const std::vector<std::uint8_t>& prime, std::int32_t group);
    // A new key pair, or, with a source, a copy of the source's group and
    // key pair.
    bool generate(const std::vector<std::uint8_t>& prime, const dh_exchange* source = nullptr);
    // A key pair from a given private value (big-endian); for agreements that
    // must be reproduced.
    bool generate_from_private(const std::vector<std::uint8_t>& private_value);
    // The shared secret with the far end's public key, in its minimal
    // big-endian form (no leading zero bytes): the form both ends derive
    // their keys from.
    bool compute_secret(const std::uint8_t* far_public, std::uint32_t length);

    std::int32_t group() const { return group_; }
    // Own public key: 128 bytes, with leading zeros when it is shorter.
    const std::vector<std::uint8_t>& public_key() const { return public_key_; }
    const std::vector<std::uint8_t>& secret() const { return secret_; }

private:
    struct key_pair;
    bool adopt(std::unique_ptr<key_pair> pair);

    std::int32_t group_ = 2;
    std::shared_ptr<key_pair> pair_;
    std::vector<std::uint8_t> public_key_;
    std::vector<std::uint8_t> secret_;
};

}  // namespace rtmfplib
