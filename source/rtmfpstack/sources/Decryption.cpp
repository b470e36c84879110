#include "Decryption.h"

#include "byte_errors.h"
#include "datagram_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_crypt.h"

namespace rtmfplib {

namespace {

const std::uint8_t decrypt_iv[16] = {};

}  // namespace

std::unique_ptr<Decryption> Decryption::create_default() {
    auto context = std::make_unique<Decryption>();
    context->set_key(default_session_key.data());
    return context;
}

bool Decryption::assign(const session_keys& keys) { return assign_mode_and_key(keys, keys.decrypt_key.data()); }

bool Decryption::open_packet(const task::datagram_in& datagram, task::workdata_in& packet) {
    packet.sequence_flag = static_cast<std::uint8_t>(sequence_flag != 0);
    if (datagram.size < 4 + 16 || datagram.size > datagram.buffer.size()) return false;
    const std::uint32_t length = datagram.size - 4;
    if (length % 16 != 0 || length > packet.data.size()) return false;
    if (!decrypt(datagram.buffer.data() + 4, length, decrypt_iv, packet.data.data())) return false;
    packet.length = length;
    try {
        byte_reader reader(packet.data.data(), length);
        if (sequence_flag) reader.read_vlu64();
        const std::uint16_t carried = reader.read_u16();
        if (packet_checksum(reader) != carried) return false;
    } catch (const std::exception&) {
        return false;
    }
    packet.peer = datagram.peer;
    return true;
}

}  // namespace rtmfplib
