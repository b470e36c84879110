#include "Encrypt_Handler.h"

#include "Arena.h"
#include "handler_failure.h"

namespace rtmfplib::impl {

Encrypt_Handler::Encrypt_Handler()
    : packet_in(*this, [this](task::workdata_out& p) { return seal(p); }),
      default_encryption_(Encryption::create_default()) {
    declare_outqueue(datagram_out);
}

handler_t::handled Encrypt_Handler::seal(task::workdata_out& packet) {
    handler_t::pending_task<task::datagram_out> datagram(datagram_out);
    Encryption* keys = default_encryption_.get();
    if (packet.session) {
        // Only sessions that opened have keys; a packet for one that has none
        // is dropped.
        keys = packet.session->encryption();
        if (!keys) throw data_generate_fail("Session has no keys");
        datagram->arena = packet.session->arena();
    } else {
        datagram->arena = packet.arena;
    }
    if (!keys->seal_packet(packet, *datagram)) throw data_generate_fail("Writer overbound");
    datagram.push();
    return handler_t::handled::finished;
}

}  // namespace rtmfplib::impl
