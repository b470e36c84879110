#include "Encryption.h"

#include <cstring>

#include "datagram_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_crypt.h"

namespace rtmfplib {

namespace {

const std::uint8_t encrypt_iv[16] = {};

// Where the checksum stands: behind the session sequence number, if any.
std::uint32_t checksum_offset(const std::uint8_t* data, std::uint32_t length, bool has_sequence) {
    if (!has_sequence) return 0;
    byte_reader reader(data, length);
    reader.read_vlu64();
    return static_cast<std::uint32_t>(reader.current() - data);
}

}  // namespace

std::unique_ptr<Encryption> Encryption::create_default() {
    auto context = std::make_unique<Encryption>();
    context->set_key(default_session_key.data());
    return context;
}

bool Encryption::assign(const session_keys& keys) { return assign_mode_and_key(keys, keys.encrypt_key.data()); }

bool Encryption::seal_packet(task::workdata_out& packet, task::datagram_out& datagram) {
    return place_packet(packet, datagram) && finish_sealing(packet.session_id, datagram);
}

bool Encryption::place_packet(task::workdata_out& packet, task::datagram_out& datagram) {
    const std::uint32_t padded = (packet.length + 15) / 16 * 16;
    if (padded == 0 || padded > packet.data.size() || padded + 4 > datagram.buffer.size()) return false;
    std::memset(packet.data.data() + packet.length, 0xFF, padded - packet.length);
    packet.length = padded;

    const std::uint32_t at = checksum_offset(packet.data.data(), padded, packet.sequence_flag != 0);
    if (at + 2 > padded) return false;
    std::uint8_t* placed = placed_packet(datagram);
    const std::uint16_t sum = packet_checksum_copy(packet.data.data() + at + 2, padded - at - 2, placed + at + 2);
    packet.data[at] = static_cast<std::uint8_t>(sum >> 8);
    packet.data[at + 1] = static_cast<std::uint8_t>(sum);
    std::memcpy(placed, packet.data.data(), at + 2);

    datagram.peer = packet.peer;
    datagram.size = padded + 4;
    return true;
}

bool Encryption::finish_sealing(std::uint32_t session_id, task::datagram_out& datagram) {
    std::uint8_t* placed = placed_packet(datagram);
    if (!encrypt(placed, datagram.size - 4, packet_iv(), placed)) return false;
    scramble_session_id(session_id, datagram.buffer.data());
    return true;
}

std::uint8_t* Encryption::placed_packet(task::datagram_out& datagram) { return datagram.buffer.data() + 4; }

const std::uint8_t* Encryption::packet_iv() { return encrypt_iv; }

}  // namespace rtmfplib
