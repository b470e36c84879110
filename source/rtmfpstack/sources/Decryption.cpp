#include "Decryption.h"

#include <openssl/crypto.h>

#include <cstring>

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

bool Decryption::assign(const session_keys& keys) {
    return assign_mode_and_key(keys, keys.decrypt_key, keys.hmac_receive_key, keys.receive);
}

bool Decryption::open_packet(const task::datagram_in& datagram, task::workdata_in& packet) {
    const std::uint32_t hmac_length = protection().hmac_length;
    if (datagram.size < 4 + 16 + hmac_length || datagram.size > datagram.buffer.size()) return false;
    const std::uint32_t length = datagram.size - 4 - hmac_length;
    if (length % 16 != 0 || length > packet.data.size()) return false;
    const std::uint8_t* encrypted = datagram.buffer.data() + 4;
    if (hmac_length != 0) {
        std::uint8_t expected[protection_offer::longest_hmac];
        packet_hmac(encrypted, length, expected);
        if (CRYPTO_memcmp(expected, encrypted + length, hmac_length) != 0) return false;
    }
    if (!decrypt(encrypted, length, decrypt_iv, packet.data.data())) return false;
    std::uint32_t prefix = 0;
    std::uint64_t sequence = 0;
    try {
        byte_reader reader(packet.data.data(), length);
        if (protection().sequence_numbers) sequence = reader.read_vlu64();
        if (hmac_length == 0) {
            const std::uint16_t carried = reader.read_u16();
            if (packet_checksum(reader) != carried) return false;
        }
        prefix = static_cast<std::uint32_t>(reader.current() - packet.data.data());
    } catch (const std::exception&) {
        return false;
    }
    // Only a packet that proved whole may move the window.
    if (protection().sequence_numbers && !received_.accept(sequence)) return false;
    // The rest of the stack reads the flags two bytes in, behind the checksum.
    if (prefix != 2) {
        if (length < prefix) return false;
        std::memmove(packet.data.data() + 2, packet.data.data() + prefix, length - prefix);
    }
    packet.length = length - prefix + 2;
    packet.peer = datagram.peer;
    return true;
}

}  // namespace rtmfplib
