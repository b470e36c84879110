#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "Datadispatcher_Handler.h"
#include "SendFlow.h"
#include "Session.h"
#include "flow_stages.h"
#include "hosting_prehandlers.h"
#include "rtmfp_collection.h"
#include "rtmfp_queue.h"
#include "tests/rtmfp/EventClock.h"
#include "tests/rtmfp/SimulatedPath.h"

namespace rtmfptest {

// One end of an open session as its flows see it, in virtual time: the
// stack's own flow stages (dispatch, send and receive flows, the packing of
// data and acknowledgements, the flows' timer stages) wired as the core
// wires them around one session, with the timers on the event clock. No
// handshake and no cipher: the packets go as the flows write them to `send`,
// and come in by receive(). An application on it writes messages of one
// size, a few at a time as the far end takes them, or reads every message
// the far end sends as soon as it is whole.
class FlowEnd {
public:
    // The initiator's end, or the responder's.
    FlowEnd(EventClock& clock, bool initiator, int tally_flow);
    ~FlowEnd();
    FlowEnd(const FlowEnd&) = delete;
    FlowEnd& operator=(const FlowEnd&) = delete;

    // Where the end's datagrams go.
    Hop send;
    // A datagram for the end, read from its socket.
    void receive(Datagram&& d);
    // Writes `count` messages of `size` bytes on a flow of its own, keeping
    // at most `outstanding` of them unacknowledged, as rtmfp-peer writes.
    void write(std::uint32_t count, std::uint32_t size, std::uint32_t outstanding = 32);

    bool written_all() const { return to_write_ != 0 && acknowledged_ == to_write_; }
    rtmfplib::impl::ccc::v1& window() { return session_->send_set().ccc(); }

private:
    void wire();
    void write_more();
    void take_completions(rtmfplib::SendFlow& flow);
    void read_messages(rtmfplib::RecvFlow& flow);
    std::uint32_t run_timers();

    template <class T>
    using fifo = rtmfplib::impl::cache_queue_singlethread_t<T>;
    template <class T>
    using pool = rtmfplib::impl::queue_st::cache_queue_alloc_singlethread_t<T>;
    using handled = rtmfplib::handler_t::handled;

    EventClock& clock_;
    const int tally_flow_;
    // Sessions first: the tasks in the pools hold references to them.
    rtmfplib::collect::shadow_collection<rtmfplib::Session> sessions_;
    rtmfplib::Session* session_ = nullptr;

    pool<rtmfplib::task::workdata_in> workdata_in_pool_;
    pool<rtmfplib::task::workdata_out> workdata_out_pool_;
    pool<rtmfplib::task::delay_hosting> flows_delay_pool_;
    pool<rtmfplib::task::delay_hosting> linger_delay_pool_;

    fifo<rtmfplib::task::workdata_in> to_dispatcher_{workdata_in_pool_};
    fifo<rtmfplib::task::workdata_in> to_flows_{workdata_in_pool_};
    fifo<rtmfplib::task::flowctrl> to_flowctrl_;
    fifo<rtmfplib::task::workdata_out> to_wire_{workdata_out_pool_};
    fifo<rtmfplib::task::workdata_out> to_ack_merge_{workdata_out_pool_};
    fifo<rtmfplib::task::flow_out> to_send_merge_;
    fifo<rtmfplib::task::flowctrl_out> to_ack_ctrl_;
    fifo<rtmfplib::task::flow_outret> to_writer_;
    fifo<rtmfplib::task::flow_outret> to_reader_;
    fifo<rtmfplib::task::delay_hosting> to_flows_host_{flows_delay_pool_};
    fifo<rtmfplib::task::delay_hosting> flows_due_{flows_delay_pool_};
    fifo<rtmfplib::task::delay_hosting> to_linger_host_{linger_delay_pool_};
    fifo<rtmfplib::task::delay_hosting> linger_due_{linger_delay_pool_};

    rtmfplib::impl::Datadispatcher_Handler dispatcher_;
    rtmfplib::impl::Flow_SendHandler flow_send_;
    rtmfplib::impl::Flow_RecvHandler flow_recv_;
    rtmfplib::impl::SendFlow_Merge_Handler send_merge_;
    rtmfplib::impl::RecvFlow_Merge_Handler ack_merge_;
    rtmfplib::impl::Flows_Timeout_Manage_Handler flows_manage_;
    rtmfplib::impl::Flow_Linger_Manage_Handler linger_manage_;
    rtmfplib::impl::Flows_Timeout_Hosting_Handler flows_host_;
    rtmfplib::impl::Flow_Linger_Hosting_Handler linger_host_;

    // The application and the socket, as stages of their own.
    rtmfplib::handler_t::handler_core app_;
    rtmfplib::handler_t::in_queue<rtmfplib::task::workdata_out> wire_in_;
    rtmfplib::handler_t::in_queue<rtmfplib::task::flow_outret> written_in_;
    rtmfplib::handler_t::in_queue<rtmfplib::task::flow_outret> readable_in_;
    rtmfplib::handler_t::queue_adapter<rtmfplib::task::flow_out> turn_out_;

    rtmfplib::SendFlow* writing_ = nullptr;
    std::uint32_t message_size_ = 0;
    std::uint32_t to_write_ = 0;
    std::uint32_t written_ = 0;
    std::uint32_t acknowledged_ = 0;
    std::uint32_t outstanding_ = 0;
};

}  // namespace rtmfptest
