#include "Decrypt_Handler.h"

#include "handler_failure.h"
#include "rtmfp_crypt.h"

namespace rtmfplib::impl {

Decrypt_Handler::Decrypt_Handler(session_finder find_session)
    : received_in(*this, [this](task::datagram_in& d) { return open(d); }),
      find_session_(std::move(find_session)),
      default_decryption_(Decryption::create_default()) {
    declare_outqueue(packet_out);
}

handler_t::handled Decrypt_Handler::open(task::datagram_in& datagram) {
    handler_t::pending_task<task::workdata_in> packet(packet_out);
    if (datagram.error != 0) throw packet_crc_fail("RAW packet decode failure");
    const std::uint32_t sid = unscramble_session_id(datagram.buffer.data(), datagram.size);
    packet->session_id = sid;
    if (sid != 0) {
        packet->session = find_session_ ? find_session_(sid) : counted_ref<packet_session>();
        if (!packet->session) throw no_session_fail("Session is not exist anymore");
    }
    if (packet->session && packet->session->is_alive()) {
        Decryption* keys = packet->session->decryption();
        if (!keys || !keys->open_packet(datagram, *packet)) throw packet_crc_fail("RAW packet decode failure");
    } else {
        packet->arena = datagram.arena;
        if (!default_decryption_->open_packet(datagram, *packet)) throw packet_crc_fail("RAW packet decode failure");
    }
    packet.push();
    return handler_t::handled::finished;
}

}  // namespace rtmfplib::impl
