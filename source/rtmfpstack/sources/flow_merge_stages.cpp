#include <glog/logging.h>

#include <algorithm>

#include "Merge_Pub.h"
#include "OpenSession.h"
#include "RecvFlow.h"
#include "SendFlow.h"
#include "Session.h"
#include "byte_errors.h"
#include "flow_stages.h"
#include "rtmfp_generate.h"
#include "session_timeouts.h"

namespace rtmfplib::impl {

namespace {

using handler_t::handled;
using handler_t::pending_task;

// Room kept free of chunks: the session id in front and the padding to the
// cipher's block, so that a whole datagram stays within the packet size.
constexpr std::uint32_t datagram_overhead = 20;
// Below this much room a packet goes straight to encryption, without
// acknowledgements riding on it.
constexpr std::uint32_t ack_ride_room = 50;
void address_packet(task::workdata_out& packet, Session& s, const counted_ref<Session>& session) {
    packet.session = session;
    packet.peer = s.far_endpoint();
    packet.session_id = s.far_session_id();
}

std::uint32_t packet_size(const Session& s) {
    return s.open_part() ? s.open_part()->packet_size() : stack_timeouts::values().default_packet_size;
}

// Writes the header of a flow or acknowledgement packet; returns the writer
// for its chunks.
byte_writer begin_packet(task::workdata_out& packet, const Session& s) {
    packet_header header;
    if (s.open_part()) s.open_part()->fill_header(header);
    const std::uint32_t size = packet_size(s);
    byte_writer head = generate::packet_writer(packet.data.data(), 0, false);
    head.limit(2 + size);
    generate::put_header(head, header);
    packet.length = head.written();
    byte_writer writer = generate::packet_writer(packet.data.data(), packet.length, true);
    writer.limit(size - datagram_overhead);
    return writer;
}

// The same packet, to append more chunks to.
byte_writer continue_packet(task::workdata_out& packet, const Session& s) {
    byte_writer writer = generate::packet_writer(packet.data.data(), packet.length, true);
    writer.limit(packet_size(s) - datagram_overhead);
    return writer;
}

}  // namespace

SendFlow_Merge_Handler::SendFlow_Merge_Handler() : flow_in(*this, [this](task::flow_out& t) { return send(t); }) {
    declare_outqueue(timeout_out);
    declare_outqueue(packet_out);
    declare_outqueue(ack_merge_out);
}

handled SendFlow_Merge_Handler::send(task::flow_out& t) {
    Session* s = t.session.get();
    if (!s || !s->is_alive() || !s->send_flows()) return handled::finished;
    SendFlows& set = *s->send_flows();
    set.count_in_flight();
    set.restart_if_idle(s->erto_ms());
    set.pace(s->least_rtt_ms(), s->srtt_ms());
    // At most a burst a turn: the rest follows the acknowledgements of these,
    // or paced, the time the pacer lets pass.
    const std::int64_t window_credit = set.congestion()->credit();
    std::int64_t credit = std::min<std::int64_t>(window_credit, set.pace_allowance());
    const std::int64_t before = credit;
    set.visit_from_cursor([&](SendFlow& flow) { return send_flow(t.session, flow, credit) != 0; });
    set.spend(static_cast<std::uint32_t>(before - credit));
    if (credit == 0 && before < window_credit && set.paced()) wake_when_paced(t.session, set);
    if (set.ticket.hosted()) {
        if (set.armed_for_none() && credit != before) set.arm_timer(s->erto_ms(), s->srtt_ms());
        return handled::finished;
    }
    pending_task<task::delay_hosting> timer(timeout_out);
    set.arm_timer(s->erto_ms(), s->srtt_ms());
    timer->remaining_ms = set.wake_in_ms();
    timer->hosting_id = set.take_hosting();
    timer->session = t.session;
    timer.push();
    return handled::finished;
}

// The pacer held back packets the window lets out: the acknowledgements
// coming in start turns as they arrive, and this entry starts one should
// none come before the pacer lets the next packet go.
void SendFlow_Merge_Handler::wake_when_paced(const counted_ref<Session>& session, SendFlows& set) {
    if (!set.take_pace_hosting()) return;
    pending_task<task::delay_hosting> wake(timeout_out);
    wake->remaining_ms = set.pace_wait_ms();
    wake->hosting_id = timer_key::pace;
    wake->session = session;
    wake.push();
}

int SendFlow_Merge_Handler::send_flow(const counted_ref<Session>& session, SendFlow& flow, std::int64_t& credit) {
    Session& s = *session;
    if (!flow.has_output(true)) return 1;
    if (credit == 0 && !flow.is_exception_closed()) return 0;
    for (;;) {
        pending_task<task::workdata_out> packet(packet_out);
        fill_result result;
        try {
            fill(*packet, session, flow, result);
        } catch (const data_generate_fail& failure) {
            LOG(ERROR) << "Chunk general failure: " << failure.what();
            return 1;
        }
        const bool done = result.nothing_more || !flow.has_output(false);
        if (!flow.is_exception_closed()) --credit;
        RecvFlows* acks = s.recv_flows();
        if (result.room > ack_ride_room && acks && acks->packets_since_ack != 0) {
            // At once, so this packet reaches encryption before the next.
            ack_merge_out.push(packet.release());
            ack_merge_out.notify();
        } else {
            packet.push();
        }
        if (done || credit == 0) return 1;
    }
}

void SendFlow_Merge_Handler::fill(task::workdata_out& packet, const counted_ref<Session>& session, SendFlow& flow,
                                  fill_result& result) {
    Session& s = *session;
    generating([&] {
        byte_writer writer = begin_packet(packet, s);
        bool first = true;
        std::uint64_t previous = 0;
        for (;;) {
            byte_writer body = generate::chunk_body_writer(writer);
            result.room = body.remaining();
            chunk::user_data u;
            const std::int32_t code = flow.next_chunk(result.room, first, u);
            if (code != SendFlow::chunk_filled) {
                if (code == SendFlow::nothing_to_send) result.nothing_more = true;
                if (first && code == SendFlow::no_room) {
                    LOG(WARNING) << "Warning: send flow " << flow.flow_id()
                                 << " has a chunk which could not be accommodated in current MTU";
                    flow.cancel_current();
                } else if (first) {
                    LOG(WARNING) << "Warning: send flow " << flow.flow_id() << " may reported a failed positive send";
                }
                if (first) throw Merge_Pub::chunk_out_fail();
                break;
            }
            // Only a chunk right after the one before it may leave out its
            // numbers: the far end numbers it one above.
            const bool next = !first && u.sequence == previous + 1;
            generate::put_user_data(body, u, next);
            generate::close_chunk(writer, next ? chunk::type_next_user_data : chunk::type_user_data, body);
            previous = u.sequence;
            first = false;
            if (writer.remaining() <= 3) break;
        }
        packet.length = writer.written();
    });
    address_packet(packet, s, session);
}

RecvFlow_Merge_Handler::RecvFlow_Merge_Handler()
    : data_in(*this, [this](task::workdata_out& p) { return ride(p); }),
      ctrl_in(*this, [this](task::flowctrl_out& t) { return acknowledge(t); }) {
    declare_outqueue(packet_out);
}

std::uint32_t RecvFlow_Merge_Handler::merge_acks(RecvFlows& set, byte_writer& writer, bool packet_has_chunks) {
    std::uint32_t written = 0;
    while (writer.remaining() > 3) {
        RecvFlow* found = nullptr;
        set.visit_from_cursor([&found](RecvFlow& flow) {
            if (!flow.ack_prepared()) return true;
            found = &flow;
            return false;
        });
        if (!found) {
            set.packets_since_ack = 0;
            break;
        }
        byte_writer body = generate::chunk_body_writer(writer);
        prepared_ack ack;
        // Too long for any packet: sent cut to the room, so it never holds
        // back the acknowledgements behind it.
        if (!found->write_ack(body.remaining(), ack) && (packet_has_chunks || written > 0 || !found->take_ack(ack)))
            break;
        generate::put_ack(body, ack.body);
        generate::close_chunk(writer, chunk::type_ack_ranges, body);
        ++written;
    }
    return written;
}

handled RecvFlow_Merge_Handler::ride(task::workdata_out& packet) {
    Session* s = session_of(packet.session.get());
    if (s && s->recv_flows()) {
        generating([&] {
            byte_writer writer = continue_packet(packet, *s);
            merge_acks(*s->recv_flows(), writer, true);
            packet.length = writer.written();
        });
    }
    packet_out.push(&packet);
    return handled::handed_on;
}

handled RecvFlow_Merge_Handler::acknowledge(task::flowctrl_out& t) {
    Session* s = t.session.get();
    if (!s || !s->is_alive() || !s->recv_flows()) return handled::finished;
    RecvFlows& set = *s->recv_flows();
    set.delayed.acknowledged();
    if (!t.has_ack && set.packets_since_ack == 0) return handled::finished;
    pending_task<task::workdata_out> packet(packet_out);
    bool any = false;
    generating([&] {
        byte_writer writer = begin_packet(*packet, *s);
        if (t.has_ack) {
            byte_writer body = generate::chunk_body_writer(writer);
            if (t.exception != 0) {
                generate::put_flow_exception(body, {t.ack.body.flow_id, t.exception & 0xFFFFu});
                t.exception = 0;
                generate::close_chunk(writer, chunk::type_flow_exception, body);
                body = generate::chunk_body_writer(writer);
            }
            generate::put_ack(body, t.ack.body);
            generate::close_chunk(writer, chunk::type_ack_ranges, body);
            any = true;
        }
        any = merge_acks(set, writer, any) > 0 || any;
        packet->length = writer.written();
    });
    // Nothing prepared after all: no empty packet goes out.
    if (!any) return handled::finished;
    address_packet(*packet, *s, t.session);
    packet.push();
    return handled::finished;
}

}  // namespace rtmfplib::impl
