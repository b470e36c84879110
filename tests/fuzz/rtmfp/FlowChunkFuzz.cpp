// Feeds one decrypted packet to the receive flows of an open session, with
// its messages read out as the notify stage reads them, and the same bytes,
// read as acknowledgement and exception chunks, to a send flow with
// fragments in flight.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <glog/logging.h>

#include "SendFlow.h"
#include "Session.h"
#include "flow_stages.h"
#include "rtmfp_collection.h"
#include "rtmfp_message.h"
#include "rtmfp_parse.h"
#include "session_state.h"

namespace {

using namespace rtmfplib;
using handler_t::handled;

template <class T>
struct fuzz_sink : handler_t::handler_core {
    handler_t::in_queue<T> in{*this, [](T&) { return handled::finished; }};
    impl::cache_queue_singlethread_t<T> queue;
};

struct flow_rig {
    flow_rig() {
        Session::options o;
        o.sid = 2;
        session = &sessions.add(std::make_unique<Session>(o));
        session->set_state(S_OPEN);
        handler_t::connect(recv.timeout_out, timeouts.queue, timeouts.in);
        handler_t::connect(recv.linger_out, lingers.queue, lingers.in);
        handler_t::connect(recv.rest_out, rest, rest_in);
        handler_t::connect(recv.ack_out, acks.queue, acks.in);
        handler_t::connect(recv.outret_out, ready, notify.ready_in);
        handler_t::bind_notify_outqueue(notify.firstread_out, notifications);
        handler_t::bind_notify_outqueue(notify.read_out, notifications);
        handler_t::connect(start, packets, recv.packet_in);
        rest_core.declare_outqueue(start);
    }

    collect::shadow_collection<Session> sessions;
    Session* session = nullptr;
    Interface_Msg_Alloc* messages = nullptr;
    impl::Flow_RecvHandler recv;
    impl::RecvFlowNotify_Handler notify{messages};
    fuzz_sink<task::delay_hosting> timeouts, lingers;
    fuzz_sink<task::flowctrl_out> acks;
    // The messages read, as the interface would take them.
    stack_if_impl::notify_q_impl notifications;
    impl::cache_queue_singlethread_t<task::flow_outret> ready;
    handler_t::queue_adapter<task::workdata_in> start;
    impl::cache_queue_singlethread_t<task::workdata_in> packets;
    // The rest of a packet after its flow chunks is dropped here.
    handler_t::handler_core rest_core;
    handler_t::in_queue<task::workdata_in> rest_in{rest_core, [](task::workdata_in&) { return handled::finished; }};
    impl::cache_queue_singlethread_t<task::workdata_in> rest{packets.allocator()};
};

void acknowledge_every_way(const std::uint8_t* data, std::uint32_t size) {
    flow_params p;
    p.flow_id = 1;
    SendFlow flow(p, impl::clock_source::steady());
    impl::ccc::v1 congestion;
    for (int i = 0; i < 8; ++i) {
        Message* m = Message::create(i);
        m->resize(3000);
        flow.enqueue(m);
    }
    for (int i = 0; i < 16 && flow.has_output(true); ++i) {
        chunk::user_data u;
        if (flow.next_chunk(1200, true, u) != SendFlow::chunk_filled) break;
    }
    byte_reader reader(data, size);
    for (;;) {
        std::uint8_t type = 0;
        const byte_reader body = parser::next_chunk(reader, type);
        if (type == 0) break;
        try {
            chunk::ack a;
            if (type == chunk::type_ack_bitmap)
                parser::parse_ack_bitmap(body, a, flow.highest_sequence());
            else if (type == chunk::type_ack_ranges)
                parser::parse_ack_ranges(body, a, flow.highest_sequence(), flow.cumulative_ack());
            else if (type == chunk::type_flow_exception) {
                chunk::flow_exception e;
                parser::parse_flow_exception(body, e);
                flow.exception_close(static_cast<std::uint16_t>(e.exception));
                continue;
            } else
                continue;
            flow.on_ack(a, &congestion);
            flow.on_timeout();
        } catch (const std::exception&) {}
    }
    for (auto& c : flow.completions()) c.message->release();
    flow.completions().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > task::packet_data_size) return 0;
    FLAGS_minloglevel = google::GLOG_FATAL;
    static flow_rig* rig = new flow_rig;

    handler_t::pending_task<task::workdata_in> packet(rig->start);
    std::copy(data, data + size, packet->data.begin());
    packet->length = static_cast<std::uint32_t>(size);
    packet->session_id = 2;
    packet->session = rig->sessions.ref(*rig->session);
    // The flow chunks start behind the checksum and a one-byte header.
    packet->parse_current = packet->data.data() + std::min<std::size_t>(size, 3);
    packet->parse_end = packet->data.data() + size;
    packet.push();
    rig->start.notify();
    while (stack_if::stack_async_op_task* n = rig->notifications.fifo().pop()) rig->notifications.alloc().free(n);

    acknowledge_every_way(data, static_cast<std::uint32_t>(size));
    return 0;
}
