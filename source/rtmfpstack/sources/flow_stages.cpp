#include <glog/logging.h>

#include <algorithm>

#include "OpenSession.h"
#include "RecvFlow.h"
#include "SendFlow.h"
#include "Session.h"
#include "byte_errors.h"
#include "flow_stages.h"
#include "rtmfp_parse.h"

namespace rtmfplib::impl {

namespace {

using handler_t::handled;
using handler_t::pending_task;

counted_ref<Session> session_ref(Session& s, ref_counter* counter) { return counted_ref<Session>(&s, counter); }

}  // namespace

Session* session_of(packet_session* s) { return s ? s->as_session() : nullptr; }
Session* session_of(hosting_session* s) { return s ? s->as_session() : nullptr; }

Flow_SendHandler::Flow_SendHandler() : ctrl_in(*this, [this](task::flowctrl& t) { return apply(t); }) {
    declare_outqueue(linger_out);
    declare_outqueue(flow_out);
    declare_outqueue(outret_out);
}

handled Flow_SendHandler::apply(task::flowctrl& t) {
    Session* s = session_of(t.owner.get());
    if (!s || !s->is_open()) return handled::finished;
    if (!s->send_flows()) throw flow_notexist_fail("Flow not exist");
    SendFlows& set = *s->send_flows();
    const std::uint64_t flow_id = std::visit([](const auto& c) { return c.flow_id; }, t.chunk);
    SendFlow& flow = set.get(flow_id);
    if (flow.state() == S_FLOW_LINGER) return handled::finished;
    const bool was_open = flow.state() == S_FLOW_OPEN;
    if (const auto* ack = std::get_if<chunk::ack>(&t.chunk)) {
        // A queue building on the path counts as a loss before it is one.
        set.count_in_flight();
        const OpenSession* timing = s->open_part();
        set.congestion()->on_queueing(timing && timing->path_queueing());
        if (timing && timing->round_trip_rising()) set.congestion()->on_round_trip_rising();
        set.congestion()->set_path_holds_back(timing && timing->holds_back());
        // A fragment held back is reported missing about a round trip after
        // it went, however late it comes: half a round trip more than the
        // lateness seen passes such reports over.
        const std::uint32_t late_ms = timing ? timing->late_allowance_ms() + std::max(0, timing->srtt()) / 2 : 0;
        flow.on_ack(*ack, set.congestion(), late_ms);
        // What the acknowledgement took out of flight frees the window even
        // where it did not grow it.
        set.count_in_flight();
    } else
        flow.exception_close(static_cast<std::uint16_t>(std::get<chunk::flow_exception>(t.chunk).exception));
    set.arm_timer(s->erto_ms(), s->srtt_ms());
    const counted_ref<Session> session = session_ref(*s, t.owner.counter());
    if (flow.state() == S_FLOW_LINGER) {
        pending_task<task::delay_hosting> linger(linger_out);
        linger->hosting_id = flow.key();
        linger->remaining_ms = static_cast<std::int32_t>(flow.timer_remaining_ms());
        linger->session = session;
        linger.push();
    }
    bool busy = false;
    set.visit_from_cursor([&busy](SendFlow& f) {
        busy = busy || !f.is_idle();
        return true;
    });
    if (busy && set.may_send()) {
        pending_task<task::flow_out> out(flow_out);
        out->session = session;
        out.push();
    }
    if (!flow.completions().empty() || (was_open && flow.state() != S_FLOW_OPEN)) {
        pending_task<task::flow_outret> ret(outret_out);
        ret->slot = flow.slot();
        ret->session = session;
        ret.push();
    }
    return handled::finished;
}

Flow_RecvHandler::Flow_RecvHandler() : packet_in(*this, [this](task::workdata_in& p) { return receive(p); }) {
    declare_outqueue(timeout_out);
    declare_outqueue(linger_out);
    declare_outqueue(rest_out);
    declare_outqueue(ack_out);
    declare_outqueue(outret_out);
}

bool Flow_RecvHandler::finish(const counted_ref<Session>& session, RecvFlow& flow, bool was_lingering) {
    if (!was_lingering && flow.state() == S_FLOW_LINGER) {
        pending_task<task::delay_hosting> linger(linger_out);
        linger->hosting_id = flow.key();
        linger->remaining_ms = static_cast<std::int32_t>(flow.timer_remaining_ms());
        linger->session = session;
        linger.push();
    }
    bool acked = false;
    if (flow.ack_now()) {
        pending_task<task::flowctrl_out> ack(ack_out);
        ack->session = session;
        ack->has_ack = flow.take_ack(ack->ack);
        ack->exception = flow.state() == S_FLOW_CLOSING ? flow.exception_code() + 0x10000u : 0;
        ack.push();
        acked = true;
    }
    if (flow.has_message()) {
        pending_task<task::flow_outret> ret(outret_out);
        ret->slot = flow.slot();
        ret->session = session;
        ret.push();
    }
    return acked;
}

// The first packet since the last acknowledgements is acknowledged within
// half the retransmission time-out; the entry of an earlier packet that is
// still waiting in the timer stage serves that deadline when it can.
void Flow_RecvHandler::delay_ack(const counted_ref<Session>& session, RecvFlows& set) {
    const std::int32_t delay_ms = static_cast<std::int32_t>(session->erto_ms() / 2);
    const std::int64_t deadline_ns = session->clock().now_ns() + std::int64_t{delay_ms} * 1000000;
    if (!set.delayed.want_by(deadline_ns)) return;
    // The entry still waiting, due too late, becomes stale.
    set.ticket.unhost();
    pending_task<task::delay_hosting> later(timeout_out);
    later->hosting_id = set.ticket.take_hosting();
    later->remaining_ms = delay_ms;
    later->session = session;
    later.push();
}

handled Flow_RecvHandler::receive(task::workdata_in& packet) {
    Session* s = session_of(packet.session.get());
    if (!s || !s->is_open()) return handled::finished;
    RecvFlows& set = s->recv_set();
    const counted_ref<Session> session = session_ref(*s, packet.session.counter());
    ++set.packets_since_ack;
    byte_reader reader = parser::packet_reader(packet.data.data(), packet.length);
    reader.seek_to(packet.parse_current, packet.parse_end);
    RecvFlow* current = nullptr;
    bool current_was_lingering = false;
    bool acked = false;
    chunk::user_data u;
    auto switch_to = [&](RecvFlow* next) {
        if (current == next) return;
        if (current) acked = finish(session, *current, current_was_lingering) || acked;
        current = next;
        current_was_lingering = next && next->state() == S_FLOW_LINGER;
    };
    bool handed_on = false;
    try {
        for (;;) {
            const std::uint8_t* at = reader.current();
            const std::uint8_t* end = reader.end();
            std::uint8_t type = 0;
            const byte_reader body = parser::next_chunk(reader, type);
            if (type == 0) break;
            if (type == chunk::type_buffer_probe) {
                chunk::buffer_probe probe;
                parser::parse_buffer_probe(body, probe);
                if (RecvFlow* flow = set.find(probe.flow_id)) {
                    switch_to(flow);
                    flow->request_ack();
                }
                continue;
            }
            if (type == chunk::type_next_user_data) {
                if (!current) {
                    LOG(ERROR) << "Receive a workdata_in packet with first chunk is NextUserData";
                    break;
                }
                ++u.sequence;
                ++u.fsn_offset;
                u.option_flags = 0;
                u.metadata.clear();
                parser::parse_next_user_data(body, u);
            } else if (type == chunk::type_user_data) {
                u = chunk::user_data{};
                parser::parse_user_data(body, u);
            } else {
                // Another kind of chunk: the dispatcher reads on from here.
                switch_to(nullptr);
                packet.parse_current = at;
                packet.parse_end = end;
                handed_on = true;
                break;
            }
            RecvFlow* flow = current && current->flow_id() == u.flow_id ? current : set.find(u.flow_id);
            if (!flow) {
                flow_params params = set.next_params(s->sid(), u.flow_id);
                flow = &set.add(std::make_unique<RecvFlow>(params, s->clock()));
            }
            switch_to(flow);
            flow->on_user_data(u);
        }
    } catch (const parser::data_error& failure) {
        switch_to(nullptr);
        throw data_parse_fail(failure.what());
    } catch (const bit7var_overflow& failure) {
        switch_to(nullptr);
        throw data_parse_fail(failure.what());
    } catch (const reader_overbound& failure) {
        switch_to(nullptr);
        throw data_parse_fail(failure.what());
    }
    switch_to(nullptr);
    if (!acked) {
        if (set.packets_since_ack > 1) {
            pending_task<task::flowctrl_out> ack(ack_out);
            ack->session = session;
            ack.push();
        } else if (!set.delayed.wanted()) {
            delay_ack(session, set);
        }
    }
    if (handed_on) {
        rest_out.push(&packet);
        return handled::handed_on;
    }
    return handled::finished;
}

}  // namespace rtmfplib::impl
