#pragma once
#include <cstdint>
#include <memory>

#include "packet_cipher.h"
#include "session_keys.h"

namespace rtmfplib {

namespace task {
struct workdata_out;
struct datagram_out;
}  // namespace task

// The outgoing packet protection of one session, or the default one of every
// packet without a session key.
class Encryption : public impl::packet_cipher {
public:
    Encryption() : packet_cipher(true) {}

    static std::unique_ptr<Encryption> create_default();

    // false when keys ask for a scheme the settings refuse.
    [[nodiscard]] bool assign(const session_keys& keys);
    bool encrypt(const std::uint8_t* input, std::uint32_t length, const std::uint8_t* iv, std::uint8_t* output) {
        return run(input, length, iv, output);
    }

    // Pads the packet with 0xFF to a multiple of 16 bytes, writes its
    // checksum (or its sequence number and HMAC, where the session agreed on
    // them), encrypts it into the datagram behind the scrambled session id.
    // false when the sealed packet would not fit the datagram.
    [[nodiscard]] bool seal_packet(task::workdata_out& packet, task::datagram_out& datagram);

    // The first half of seal_packet: pads the packet, puts its sequence
    // number and checksum in front and copies it, not yet encrypted, behind
    // the session id's place in the datagram. finish_sealing (or several at
    // once, see seal_batch, then append_hmac) then encrypts it there, appends
    // its HMAC and writes the scrambled session id.
    [[nodiscard]] bool place_packet(task::workdata_out& packet, task::datagram_out& datagram);
    [[nodiscard]] bool finish_sealing(std::uint32_t session_id, task::datagram_out& datagram);
    // Appends the HMAC of the encrypted packet, where this direction sends one.
    void append_hmac(task::datagram_out& datagram) const;

    // Where the placed packet of a datagram stands, and the IV it is
    // encrypted under.
    static std::uint8_t* placed_packet(task::datagram_out& datagram);
    static const std::uint8_t* packet_iv();

private:
    // The session sequence number of the next packet: from zero, one more
    // for each packet sent under the session's keys.
    std::uint64_t next_sequence_ = 0;
};

}  // namespace rtmfplib
