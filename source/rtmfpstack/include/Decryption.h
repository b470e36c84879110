#pragma once
#include <cstdint>
#include <memory>

#include "packet_cipher.h"
#include "session_keys.h"

namespace rtmfplib {

namespace task {
struct datagram_in;
struct workdata_in;
}  // namespace task

// The incoming packet protection of one session, or the default one.
class Decryption : public impl::packet_cipher {
public:
    Decryption() : packet_cipher(false) {}

    static std::unique_ptr<Decryption> create_default();

    [[nodiscard]] bool assign(const session_keys& keys);
    bool decrypt(const std::uint8_t* input, std::uint32_t length, const std::uint8_t* iv, std::uint8_t* output) {
        return run(input, length, iv, output);
    }

    // Decrypts the datagram into the packet; true when its checksum holds. A
    // datagram whose encrypted part is not a whole, non-empty number of
    // blocks is refused before anything is decrypted.
    [[nodiscard]] bool open_packet(const task::datagram_in& datagram, task::workdata_in& packet);

    // A session sequence number precedes the checksum of incoming packets.
    std::int32_t sequence_flag = 0;
};

}  // namespace rtmfplib
