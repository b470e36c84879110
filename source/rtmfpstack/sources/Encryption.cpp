#include "Encryption.h"

#include <cstring>

#include "byte_writer.h"
#include "datagram_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_crypt.h"

namespace rtmfplib {

namespace {

const std::uint8_t encrypt_iv[16] = {};

// Where the packet's flags start in a packet being built: behind the two
// bytes kept for the checksum.
constexpr std::uint32_t body_offset = 2;

}  // namespace

std::unique_ptr<Encryption> Encryption::create_default() {
    auto context = std::make_unique<Encryption>();
    context->set_key(default_session_key.data());
    return context;
}

bool Encryption::assign(const session_keys& keys) {
    return assign_mode_and_key(keys, keys.encrypt_key, keys.hmac_send_key, keys.send);
}

bool Encryption::seal_packet(task::workdata_out& packet, task::datagram_out& datagram) {
    return place_packet(packet, datagram) && finish_sealing(packet.session_id, datagram);
}

bool Encryption::place_packet(task::workdata_out& packet, task::datagram_out& datagram) {
    if (packet.length < body_offset) return false;
    // In front of the flags: the session sequence number, if this end sends
    // them, then the checksum, unless an HMAC takes its place.
    std::uint8_t prefix[12];
    byte_writer head(prefix, sizeof prefix);
    if (protection().sequence_numbers) head.write_vlu64(next_sequence_++);
    const bool checksum = protection().hmac_length == 0;
    const std::uint32_t prefix_length = head.written() + (checksum ? 2 : 0);
    const std::uint32_t body = packet.length - body_offset;
    const std::uint32_t padded = (prefix_length + body + 15) / 16 * 16;
    const std::uint32_t padded_body = padded - prefix_length;
    if (body_offset + padded_body > packet.data.size() ||
        4 + padded + protection().hmac_length > datagram.buffer.size())
        return false;
    std::uint8_t* data = packet.data.data() + body_offset;
    std::memset(data + body, 0xFF, padded_body - body);

    std::uint8_t* placed = placed_packet(datagram);
    std::memcpy(placed, prefix, head.written());
    if (checksum) {
        const std::uint16_t sum = packet_checksum_copy(data, padded_body, placed + prefix_length);
        placed[head.written()] = static_cast<std::uint8_t>(sum >> 8);
        placed[head.written() + 1] = static_cast<std::uint8_t>(sum);
        // The packet itself reads as sealed too: checksum, flags, padding.
        packet.data[0] = placed[head.written()];
        packet.data[1] = placed[head.written() + 1];
    } else {
        std::memcpy(placed + prefix_length, data, padded_body);
    }
    packet.length = body_offset + padded_body;
    datagram.peer = packet.peer;
    datagram.size = padded + 4;
    return true;
}

bool Encryption::finish_sealing(std::uint32_t session_id, task::datagram_out& datagram) {
    std::uint8_t* placed = placed_packet(datagram);
    if (!encrypt(placed, datagram.size - 4, packet_iv(), placed)) return false;
    append_hmac(datagram);
    scramble_session_id(session_id, datagram.buffer.data());
    return true;
}

void Encryption::append_hmac(task::datagram_out& datagram) const {
    const std::uint32_t length = protection().hmac_length;
    if (length == 0) return;
    std::uint8_t* placed = placed_packet(datagram);
    packet_hmac(placed, datagram.size - 4, placed + datagram.size - 4);
    datagram.size += length;
}

std::uint8_t* Encryption::placed_packet(task::datagram_out& datagram) { return datagram.buffer.data() + 4; }

const std::uint8_t* Encryption::packet_iv() { return encrypt_iv; }

}  // namespace rtmfplib
