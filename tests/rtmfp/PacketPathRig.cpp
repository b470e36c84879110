#include "tests/rtmfp/PacketPathRig.h"

#include "byte_reader.h"

namespace rtmfptest {

using namespace rtmfplib;
using handler_t::connect;

PacketPathRig::PacketPathRig()
    : decrypt([this](std::uint32_t sid) {
          if (session_lookup) return session_lookup(sid);
          auto found = by_sid.find(sid);
          return found == by_sid.end() ? counted_ref<impl::packet_session>() : sessions.ref(*found->second);
      }),
      flows_in(flows, [this](task::workdata_in& packet) {
          ++flow_packets;
          if (!flows_hand_back) return handler_t::handled::finished;
          // Past the flow chunk the dispatcher stopped at.
          byte_reader reader(packet.parse_current, static_cast<std::uint32_t>(packet.parse_end - packet.parse_current));
          reader.skip(1);
          reader.skip(reader.read_u16());
          packet.parse_current = reader.current();
          flows_back.push(&packet);
          return handler_t::handled::handed_on;
      }) {
    flows.declare_outqueue(flows_back);
    iorecv.set_datagram_pool(datagram_in_pool);

    connect(netio.received_out, to_iorecv, iorecv.completed_in);
    connect(netio.sent_out, to_terminal, terminal.sent_in);
    connect(iorecv.receive_again_out, to_netio_receive, netio.receive_in);
    connect(iorecv.received_out, to_decrypt, decrypt.received_in);
    connect(iorecv.retry_out, to_retry_hosting, retry_sink.in);
    connect(decrypt.packet_out, to_dispatcher, dispatcher.packet_in);
    connect(dispatcher.session_out, to_session, session_sink.in);
    connect(dispatcher.handshake_init_out, to_initiator, initiator_sink.in);
    connect(dispatcher.handshake_resp_out, to_responder, responder_sink.in);
    connect(dispatcher.flowctrl_out, to_flowctrl, flowctrl_sink.in);
    connect(dispatcher.flows_out, to_flows, flows_in);
    connect(flows_back, to_dispatcher, dispatcher.packet_in);
    connect(merge.packet_out, to_encrypt, encrypt.packet_in);
    connect(encrypt.datagram_out, to_netio_send, netio.send_in);
    io.add_commit([this] { return netio.commit(); });
    io.add_flush([this] { return encrypt.flush(); });
    io.add_flush([this] { return netio.flush_sends(); });
}

PacketPathRig::~PacketPathRig() {
    arenas.for_each([](Arena& arena) { arena.close(); });
    io.run_out();
}

PacketSession& PacketPathRig::add_session(std::uint32_t sid) {
    auto& session = static_cast<PacketSession&>(sessions.add(std::make_unique<PacketSession>()));
    by_sid[sid] = &session;
    return session;
}

Arena& PacketPathRig::add_arena() { return arenas.add(std::make_unique<Arena>(io)); }

void PacketPathRig::start_receiving(Arena& arena, bool is_ipv6) {
    handler_t::queue_adapter<task::datagram_in> start;
    handler_t::connect(start, to_netio_receive, netio.receive_in);
    handler_t::pending_task<task::datagram_in> datagram(start);
    datagram->peer.is_ipv6 = is_ipv6;
    datagram->arena = arenas.ref(arena);
    datagram.push();
    start.notify();
}

void PacketPathRig::receive(const std::uint8_t* bytes, std::uint32_t size, Arena* arena) {
    handler_t::queue_adapter<task::datagram_in> received;
    handler_t::connect(received, to_decrypt, decrypt.received_in);
    handler_t::pending_task<task::datagram_in> datagram(received);
    std::copy(bytes, bytes + size, datagram->buffer.begin());
    datagram->size = size;
    datagram->peer.set_ipv4(0x7F000001);
    datagram->peer.port = 5000;
    if (arena) datagram->arena = arenas.ref(*arena);
    datagram.push();
}

void PacketPathRig::capture_sent(std::function<void(task::datagram_out&)> capture) {
    capture_sink.on_task = std::move(capture);
    connect(encrypt.datagram_out, to_netio_send, capture_sink.in);
}

std::uint32_t PacketPathRig::poll() {
    std::int32_t error = 0;
    return static_cast<std::uint32_t>(io.poll(error));
}

}  // namespace rtmfptest
