#include <glog/logging.h>

#include "RecvFlow.h"
#include "SendFlow.h"
#include "Session.h"
#include "flow_stages.h"
#include "rtmfp_message.h"

namespace rtmfplib::impl {

namespace {

using handler_t::handled;
using handler_t::pending_task;

counted_ref<Session> session_ref(Session& s, const task::delay_hosting& t) {
    return counted_ref<Session>(&s, t.session.counter());
}

}  // namespace

Flow_Linger_Manage_Handler::Flow_Linger_Manage_Handler()
    : due_in(*this, [this](task::delay_hosting& t) { return expire(t); }) {
    declare_outqueue(again_out);
}

handled Flow_Linger_Manage_Handler::expire(task::delay_hosting& t) {
    Session* s = session_of(t.session.get());
    if (!s || !s->is_open()) return handled::finished;
    const std::uint32_t slot = timer_key::slot_of(t.hosting_id);
    Flow* flow = nullptr;
    if (timer_key::is_receive(t.hosting_id)) {
        if (RecvFlows* set = s->recv_flows(); set && slot < set->slot_count()) flow = set->at_slot(slot);
    } else if (SendFlows* set = s->send_flows(); set && slot < set->slot_count()) {
        flow = set->at_slot(slot);
    }
    if (!flow || flow->state() != S_FLOW_LINGER) return handled::finished;
    if (const std::int64_t left = flow->timer_remaining_ms(); left > 0) {
        t.remaining_ms = static_cast<std::int32_t>(left);
        t.hosting_id = flow->key();
        again_out.push(&t);
        return handled::handed_on;
    }
    if (timer_key::is_receive(t.hosting_id))
        s->recv_flows()->free(slot);
    else
        s->send_flows()->free(slot);
    return handled::finished;
}

Flows_Timeout_Manage_Handler::Flows_Timeout_Manage_Handler()
    : due_in(*this, [this](task::delay_hosting& t) { return expire(t); }) {
    declare_outqueue(again_out);
    declare_outqueue(flow_out);
    declare_outqueue(ack_out);
}

handled Flows_Timeout_Manage_Handler::expire(task::delay_hosting& t) {
    Session* s = session_of(t.session.get());
    if (!s || !s->is_open()) return handled::finished;
    if (timer_key::is_receive(t.hosting_id)) {
        RecvFlows* set = s->recv_flows();
        if (!set || !set->ticket.current(t.hosting_id)) return handled::finished;
        return acknowledge_late(t, *s, *set);
    }
    SendFlows* set = s->send_flows();
    if (!set) return handled::finished;
    if (t.hosting_id == timer_key::pace) {
        set->pace_due();
        pending_task<task::flow_out> out(flow_out);
        out->session = session_ref(*s, t);
        out.push();
        return handled::finished;
    }
    if (!set->ticket.current(t.hosting_id)) return handled::finished;
    set->ticket.unhost();
    return retransmit(t, *s, *set);
}

handled Flows_Timeout_Manage_Handler::acknowledge_late(task::delay_hosting& t, Session& s, RecvFlows& set) {
    std::int32_t remaining_ms = 0;
    switch (set.delayed.due(s.clock().now_ns(), remaining_ms)) {
        case delayed_ack::due_result::wait_again:
            t.remaining_ms = remaining_ms;
            again_out.push(&t);
            return handled::handed_on;
        case delayed_ack::due_result::acknowledge: {
            set.ticket.unhost();
            pending_task<task::flowctrl_out> ack(ack_out);
            ack->session = session_ref(s, t);
            ack.push();
            return handled::finished;
        }
        case delayed_ack::due_result::drop: break;
    }
    set.ticket.unhost();
    return handled::finished;
}

handled Flows_Timeout_Manage_Handler::retransmit(task::delay_hosting& t, Session& s, SendFlows& set) {
    if (set.remaining_ms() <= 0 && set.probe_armed()) {
        bool probing = false;
        set.visit_from_cursor([&probing](SendFlow& flow) {
            probing = flow.probe_tail() || probing;
            return true;
        });
        set.probe_sent();
        if (probing) {
            pending_task<task::flow_out> out(flow_out);
            out->session = session_ref(s, t);
            out.push();
        }
    } else if (set.remaining_ms() <= 0) {
        bool outstanding = false;
        set.visit_from_cursor([&outstanding](SendFlow& flow) {
            outstanding = flow.on_timeout() || outstanding;
            return true;
        });
        if (!outstanding) return handled::finished;
        set.back_off();
        pending_task<task::flow_out> out(flow_out);
        out->session = session_ref(s, t);
        out.push();
    }
    t.remaining_ms = set.wake_in_ms();
    t.hosting_id = set.take_hosting();
    again_out.push(&t);
    return handled::handed_on;
}

RecvFlowNotify_Handler::RecvFlowNotify_Handler(Interface_Msg_Alloc*& messages)
    : ready_in(*this, [this](task::flow_outret& t) { return deliver(t); }), messages_(messages) {
    declare_outqueue(firstread_out);
    declare_outqueue(read_out);
}

handled RecvFlowNotify_Handler::deliver(task::flow_outret& t) {
    Session* s = t.session.get();
    if (!s || !s->recv_flows()) return handled::finished;
    RecvFlow* flow = s->recv_flows()->at_slot(t.slot);
    while (flow && flow->has_message()) {
        Message* m = messages_ ? messages_->create_message() : Message::create();
        const bool first = flow->first_message();
        if (!flow->read_message(*m)) {
            m->release();
            break;
        }
        if (first) {
            pending_task<stack_if::stacknotify_firstreadmsg> n(firstread_out);
            n->message = m;
            n->flow_id = flow->flow_id();
            n->kind = flow->metadata_kind();
            n->associated_flow_id = flow->associated_flow_id();
            n->fill_visitor(s->iface());
            n.push();
        } else {
            pending_task<stack_if::stacknotify_readmsg> n(read_out);
            n->message = m;
            n->flow_id = flow->flow_id();
            n->fill_visitor(s->iface());
            n.push();
        }
    }
    return handled::finished;
}

SendFlowNotify_Handler::SendFlowNotify_Handler() : ready_in(*this, [this](task::flow_outret& t) { return report(t); }) {
    declare_outqueue(written_out);
    declare_outqueue(closed_out);
}

handled SendFlowNotify_Handler::report(task::flow_outret& t) {
    Session* s = t.session.get();
    if (!s || !s->send_flows()) return handled::finished;
    SendFlow* flow = s->send_flows()->at_slot(t.slot);
    if (!flow) return handled::finished;
    // Told once, before the messages it settled: a flow the far end refused,
    // or one the user closed (code 0).
    if (flow->state() != S_FLOW_OPEN && !flow->close_reported) {
        flow->close_reported = true;
        pending_task<stack_if::stacknotify_flowexc> n(closed_out);
        n->flow_id = flow->flow_id();
        n->errcode = flow->exception_code();
        n->fill_visitor(s->iface());
        n.push();
    }
    auto completions = std::move(flow->completions());
    flow->completions().clear();
    for (const write_completion& c : completions) {
        pending_task<stack_if::stacknotify_writemsg> n(written_out);
        n->flow_id = flow->flow_id();
        n->errcode = c.result;
        n->message_id = c.message->id();
        n->fill_visitor(s->iface());
        n.push();
        c.message->release();
    }
    return handled::finished;
}

}  // namespace rtmfplib::impl
