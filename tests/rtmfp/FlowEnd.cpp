/*
 * Runs one end of a simulated session by joining the library's flow stages with queues, so that
 * calls and clock events alone drive them. A datagram given to receive() passes the dispatcher to
 * the send or receive flows, and the packets that the two merge stages write leave through the
 * send hop. The writing side feeds itself: write() fills the allowance of unacknowledged messages,
 * and each batch of completions calls write_more() to top it up. Timer work takes a separate loop
 * through the hosting and manage stages, entered from the event clock.
 */
#include "tests/rtmfp/FlowEnd.h"

#include <algorithm>

#include "OpenSession.h"
#include "RecvFlow.h"
#include "SendFlow.h"
#include "rtmfp_message.h"
#include "session_state.h"
#include "session_timeouts.h"

namespace rtmfptest {

using namespace rtmfplib;
using handler_t::connect;

namespace {

// A datagram is its packet, the session id in front and the cipher's
// padding: the room the flows keep free of chunks for them.
constexpr std::uint32_t datagram_overhead = 20;
constexpr std::uint32_t initiator_sid = 4;
constexpr std::uint32_t responder_sid = 5;
constexpr std::uint64_t flow_id = 1;
// The flows carry a stream's signature, as a NetStream's do.
constexpr std::int32_t stream_kind = 65;

}  // namespace

// Both timer callbacks reach both hosting stages, although the second is not yet built when the
// first callback is made. This holds because the clock runs completions only as events, never
// during construction.
FlowEnd::FlowEnd(EventClock& clock, bool initiator, int tally_flow)
    : clock_(clock),
      tally_flow_(tally_flow),
      flows_host_(clock.make_timer([this] { run_timers(); }), clock),
      linger_host_(clock.make_timer([this] { run_timers(); }), clock),
      wire_in_(app_,
               [this](task::workdata_out& packet) {
                   Datagram d;
                   d.bytes.assign(packet.data.begin(), packet.data.begin() + packet.length);
                   // The size on the path includes the overhead that the bytes leave out: a
                   // 1000-byte packet counts as 1020.
                   d.size = packet.length + datagram_overhead;
                   d.flow = tally_flow_;
                   send(std::move(d));
                   return handled::finished;
               }),
      written_in_(app_,
                  [this](task::flow_outret& t) {
                      if (SendFlow* flow = session_->send_flows()->at_slot(t.slot)) take_completions(*flow);
                      return handled::finished;
                  }),
      readable_in_(app_, [this](task::flow_outret& t) {
          if (RecvFlow* flow = session_->recv_flows()->at_slot(t.slot)) read_messages(*flow);
          return handled::finished;
      }) {
    Session::options o;
    o.sid = initiator ? initiator_sid : 0;
    o.responder_sid = responder_sid;
    session_ = &sessions_.add(std::make_unique<Session>(o, clock_));
    session_->set_state(S_OPEN);
    session_->set_far_sid(initiator ? responder_sid : initiator_sid);
    session_->set_open_part(std::make_unique<OpenSession>(session_->sid(), initiator, SessionTimeouts{}, clock_));
    app_.declare_outqueue(turn_out_);
    wire();
}

// The body runs before any member is destroyed, so both timer stages exit while the queues, pools
// and session they are wired to still exist.
FlowEnd::~FlowEnd() {
    flows_host_.exit();
    linger_host_.exit();
}

void FlowEnd::wire() {
    connect(dispatcher_.flowctrl_out, to_flowctrl_, flow_send_.ctrl_in);
    connect(dispatcher_.flows_out, to_flows_, flow_recv_.packet_in);
    // What the receive stage passes on as the rest of a packet re-enters the dispatcher by the
    // same queue that receive() fills.
    connect(flow_recv_.rest_out, to_dispatcher_, dispatcher_.packet_in);
    for (auto* out : {&flow_send_.flow_out, &flows_manage_.flow_out, &turn_out_})
        connect(*out, to_send_merge_, send_merge_.flow_in);
    for (auto* out : {&flow_recv_.ack_out, &flows_manage_.ack_out}) connect(*out, to_ack_ctrl_, ack_merge_.ctrl_in);
    connect(send_merge_.packet_out, to_wire_, wire_in_);
    // Packets from the send merge go either straight to the wire or first through the
    // acknowledgement merge, which writes to the same wire queue.
    connect(send_merge_.ack_merge_out, to_ack_merge_, ack_merge_.data_in);
    connect(ack_merge_.packet_out, to_wire_, wire_in_);
    connect(flow_send_.outret_out, to_writer_, written_in_);
    connect(flow_recv_.outret_out, to_reader_, readable_in_);
    for (auto* out : {&flow_recv_.timeout_out, &send_merge_.timeout_out, &flows_manage_.again_out})
        connect(*out, to_flows_host_, flows_host_.hosted_in);
    connect(flows_host_.work_out, flows_due_, flows_manage_.due_in);
    for (auto* out : {&flow_send_.linger_out, &flow_recv_.linger_out, &linger_manage_.again_out})
        connect(*out, to_linger_host_, linger_host_.hosted_in);
    connect(linger_host_.work_out, linger_due_, linger_manage_.due_in);
}

std::uint32_t FlowEnd::run_timers() { return flows_host_.commit_timer() + linger_host_.commit_timer(); }

void FlowEnd::receive(Datagram&& d) {
    task::workdata_in* packet = to_dispatcher_.allocator().alloc();
    std::copy(d.bytes.begin(), d.bytes.end(), packet->data.begin());
    packet->length = static_cast<std::uint32_t>(d.bytes.size());
    packet->session_id = session_->sid();
    packet->session = counted_ref<impl::packet_session>(sessions_.ref(*session_));
    to_dispatcher_.push(packet);
    dispatcher_.packet_in.handle_all(to_dispatcher_);
}

// One call per end is expected: written_ and acknowledged_ are not reset here, so count is the
// total over the end's life. The limits must be set before write_more() reads them.
void FlowEnd::write(std::uint32_t count, std::uint32_t size, std::uint32_t outstanding) {
    SendFlows& set = session_->send_set();
    flow_params params = set.next_params(session_->sid(), flow_id);
    params.metadata_kind = &stream_kind;
    writing_ = &set.add(std::make_unique<SendFlow>(params, clock_));
    to_write_ = count;
    message_size_ = size;
    outstanding_ = outstanding;
    write_more();
}

// With a count of 100 and 32 outstanding, the first call queues messages 1 to 32; after five
// acknowledgements the next queues 33 to 37.
void FlowEnd::write_more() {
    bool wrote = false;
    while (written_ < to_write_ && written_ - acknowledged_ < outstanding_) {
        Message* m = Message::create(++written_);
        m->resize(message_size_);
        writing_->enqueue(m);
        wrote = true;
    }
    if (!wrote) return;
    // One turn covers the whole batch. The explicit notify is needed because write() calls this
    // outside any handler loop that would notify the outlet afterwards.
    handler_t::pending_task<task::flow_out> turn(turn_out_);
    turn->session = sessions_.ref(*session_);
    turn.push();
    turn_out_.notify();
}

void FlowEnd::take_completions(SendFlow& flow) {
    // The list is moved out first, so completions added while this runs cannot disturb the
    // iteration.
    auto completions = std::move(flow.completions());
    flow.completions().clear();
    for (const write_completion& c : completions) {
        // Only successful messages count, so written_all() needs every one delivered; the message
        // is released whatever the result.
        if (c.result == 0) ++acknowledged_;
        c.message->release();
    }
    write_more();
}

void FlowEnd::read_messages(RecvFlow& flow) {
    while (flow.has_message()) {
        Message* m = Message::create();
        flow.read_message(*m);
        m->release();
    }
}

}  // namespace rtmfptest
