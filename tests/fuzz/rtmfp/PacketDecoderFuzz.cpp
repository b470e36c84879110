// Feeds one decrypted packet to the chunk dispatcher, as a packet of no
// session and as one of an open session on either side, with the receive
// flows handing the packet back behind each flow chunk; parses every chunk
// with each reader of the codec; and opens the input as a datagram of a
// session with packet HMACs and sequence numbers, and reads it as the far
// end's offer of them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <glog/logging.h>

#include "Datadispatcher_Handler.h"
#include "Decryption.h"
#include "OpenSession.h"
#include "byte_reader.h"
#include "datagram_tasks.h"
#include "packet_protection.h"
#include "rtmfp_collection.h"
#include "rtmfp_parse.h"
#include "rtmfp_queue.h"

namespace {

using namespace rtmfplib;
using handler_t::handled;

class fuzz_session : public impl::packet_session {
public:
    explicit fuzz_session(bool initiator) : initiator_(initiator), open_(2, initiator, SessionTimeouts{}) {}
    bool is_alive() const override { return true; }
    bool is_initiator() const override { return initiator_; }
    Decryption* decryption() override { return nullptr; }
    Encryption* encryption() override { return nullptr; }
    OpenSession* open_part() override { return &open_; }
    endpoint far_endpoint() const override { return {}; }
    std::uint32_t far_session_id() const override { return 3; }
    counted_ref<Arena> arena() override { return {}; }
    // Up to a thousand in flight, however far the flow has gone.
    chunk::sent_span sent_sequences(std::uint64_t flow_id) const override {
        const std::uint64_t highest = flow_id * 1000;
        return {highest > 1000 ? highest - 1000 : 0, highest};
    }

private:
    bool initiator_;
    OpenSession open_;
};

template <class T>
struct sink : handler_t::handler_core {
    handler_t::in_queue<T> in{*this, [](T&) { return handled::finished; }};
    impl::cache_single_element_queue_t<T> queue;
};

struct dispatcher_rig {
    dispatcher_rig() {
        handler_t::connect(dispatcher.session_out, session.queue, session.in);
        handler_t::connect(dispatcher.handshake_init_out, init.queue, init.in);
        handler_t::connect(dispatcher.handshake_resp_out, resp.queue, resp.in);
        handler_t::connect(dispatcher.flowctrl_out, flowctrl.queue, flowctrl.in);
        handler_t::connect(dispatcher.flows_out, to_flows, flows_in);
        handler_t::connect(flows_back, packets, dispatcher.packet_in);
        handler_t::connect(start, packets, dispatcher.packet_in);
        flows.declare_outqueue(flows_back);
    }

    // Past the chunk the dispatcher stopped at, then back to it.
    handled hand_back(task::workdata_in& packet) {
        byte_reader reader = parser::packet_reader(packet.data.data(), packet.length);
        reader.seek_to(packet.parse_current, packet.parse_end);
        std::uint8_t type = 0;
        parser::next_chunk(reader, type);
        packet.parse_current = reader.current();
        flows_back.push(&packet);
        return handled::handed_on;
    }

    collect::shadow_collection<impl::packet_session> sessions;
    impl::Datadispatcher_Handler dispatcher;
    sink<task::session> session;
    sink<task::handshake_init> init;
    sink<task::handshake_resp> resp;
    sink<task::flowctrl> flowctrl;
    handler_t::handler_core flows;
    handler_t::in_queue<task::workdata_in> flows_in{flows, [this](task::workdata_in& p) { return hand_back(p); }};
    handler_t::queue_adapter<task::workdata_in> flows_back;
    handler_t::queue_adapter<task::workdata_in> start;
    impl::cache_queue_singlethread_t<task::workdata_in> packets;
    impl::cache_queue_singlethread_t<task::workdata_in> to_flows{packets.allocator()};
};

void parse_every_way(byte_reader body) {
    try {
        chunk::ihello r;
        parser::parse_ihello(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::forwarded_ihello r;
        parser::parse_forwarded_ihello(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::rhello r;
        parser::parse_rhello(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::redirect r;
        parser::parse_redirect(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::iikeying r;
        parser::parse_iikeying(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::rikeying r;
        parser::parse_rikeying(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::ack r;
        parser::parse_ack_bitmap(body, r, 1u << 20);
    } catch (const std::exception&) {}
    try {
        chunk::ack r;
        parser::parse_ack_ranges(body, r, 1u << 20, (1u << 20) - 1000);
    } catch (const std::exception&) {}
    try {
        chunk::flow_exception r;
        parser::parse_flow_exception(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::user_data r;
        parser::parse_user_data(body, r);
    } catch (const std::exception&) {}
    try {
        chunk::user_data r;
        parser::parse_next_user_data(body, r);
    } catch (const std::exception&) {}
}

}  // namespace

// The receiving side of a session whose far end sends 12-byte HMACs and
// sequence numbers.
Decryption* protected_receiver() {
    auto* receiver = new Decryption;
    session_keys keys;
    keys.receive = {12, true};
    (void)receiver->assign(keys);
    return receiver;
}

// The datagram as one of that session, and the input as an HMAC or sequence
// number option of a far end's key component.
void open_protected(const uint8_t* data, size_t size) {
    static Decryption* receiver = protected_receiver();
    task::datagram_in datagram;
    std::copy(data, data + size, datagram.buffer.begin());
    datagram.size = static_cast<std::uint32_t>(size);
    task::workdata_in packet;
    (void)receiver->open_packet(datagram, packet);
    (void)read_hmac_option(data, static_cast<std::uint32_t>(size));
    (void)read_sequence_option(data, static_cast<std::uint32_t>(size));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > task::packet_data_size) return 0;
    // A failed packet is logged; the log is not what is fuzzed here.
    FLAGS_minloglevel = google::GLOG_FATAL;
    static dispatcher_rig* rig = new dispatcher_rig;
    static impl::packet_session& initiator = rig->sessions.add(std::make_unique<fuzz_session>(true));
    static impl::packet_session& responder = rig->sessions.add(std::make_unique<fuzz_session>(false));

    for (impl::packet_session* session : {static_cast<impl::packet_session*>(nullptr), &initiator, &responder}) {
        handler_t::pending_task<task::workdata_in> packet(rig->start);
        std::copy(data, data + size, packet->data.begin());
        packet->length = static_cast<std::uint32_t>(size);
        if (session) {
            packet->session_id = 2;
            packet->session = rig->sessions.ref(*session);
        }
        packet.push();
        rig->start.notify();
    }

    open_protected(data, size);
    byte_reader reader = parser::packet_reader(data, static_cast<std::uint32_t>(size));
    try {
        packet_header header;
        parser::parse_header(reader, header);
    } catch (const std::exception&) {
        return 0;
    }
    for (;;) {
        std::uint8_t type = 0;
        const byte_reader body = parser::next_chunk(reader, type);
        if (type == 0) break;
        parse_every_way(body);
    }
    return 0;
}
