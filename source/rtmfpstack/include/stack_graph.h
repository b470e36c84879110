#pragma once
#include <cstdint>
#include <string_view>

// The stages of the stack and every connection between them: which stage's
// out-queue of which task kind leads to which stage. The core wires its
// stages from this table.
namespace rtmfplib::impl::stack_graph {

enum class stage : std::uint8_t {
    IORecv_Hosting,
    HSMgr_Hosting,
    SessMgr_Hosting,
    Flows_Timeout_Hosting,
    Flow_Linger_Hosting,
    NetIO,
    NetIO_Default_Terminal,
    StackOP_Async,
    StackOPDispatcher,
    StackOPException,
    SessionControl,
    Session_Manage,
    Session_Exit,
    IORecv,
    Decrypt,
    Encrypt,
    Datadispatcher,
    Session,
    Flow_Recv,
    Flow_Send,
    SendFlowNotify,
    RecvFlowNotify,
    Flow_Linger_Manage,
    Flows_Timeout_Manage,
    Handshake_Initiator,
    Handshake_Responder,
    HSInit_Exception,
    Handshake_Manage,
    Merge,
    RecvFlow_Merge,
    SendFlow_Merge,
    // The interface's notification queue.
    Interface,
};

struct connection {
    stage from;
    std::string_view task;
    // Tells apart two out-queues of one task kind in one stage.
    int mark;
    stage to;
    // Taken only by the tasks that failed in `from`. An exception outlet gets
    // a queue object of its own: sharing the in-queue of `from` would hand the
    // tasks still waiting there to the exception stage as well.
    bool exception_path;
};

using enum stage;

inline constexpr connection connections[] = {
    {IORecv_Hosting, "recv_retry", 0, IORecv, false},
    {HSMgr_Hosting, "delay_hosting", 0, Handshake_Manage, false},
    {SessMgr_Hosting, "delay_hosting", 0, Session_Manage, false},
    {Flows_Timeout_Hosting, "delay_hosting", 0, Flows_Timeout_Manage, false},
    {Flow_Linger_Hosting, "delay_hosting", 0, Flow_Linger_Manage, false},
    {NetIO, "nameresolve", 0, Handshake_Initiator, false},
    {NetIO, "datagram_in", 0, IORecv, false},
    {NetIO, "datagram_out", 0, NetIO_Default_Terminal, false},
    {IORecv, "recv_retry", 0, IORecv_Hosting, false},
    {IORecv, "datagram_in", 0, NetIO, false},
    {IORecv, "datagram_in", 1, Decrypt, false},
    {Decrypt, "workdata_in", 0, Datadispatcher, false},
    {Datadispatcher, "session", 0, Session, false},
    {Datadispatcher, "handshake_init", 0, Handshake_Initiator, false},
    {Datadispatcher, "handshake_resp", 0, Handshake_Responder, false},
    {Datadispatcher, "flowctrl", 0, Flow_Send, false},
    {Datadispatcher, "workdata_in", 0, Flow_Recv, false},
    {Session, "session", 0, Merge, false},
    {Session, "session_close", 0, SessionControl, false},
    {Handshake_Initiator, "nameresolve", 0, NetIO, false},
    {Handshake_Initiator, "datagram_in", 0, NetIO, false},
    {Handshake_Initiator, "handshake_out", 0, Merge, false},
    {Handshake_Initiator, "delay_hosting", 0, HSMgr_Hosting, false},
    {Handshake_Initiator, "session_open", 0, SessionControl, false},
    {Handshake_Initiator, "nameresolve", 0, HSInit_Exception, true},
    {Handshake_Initiator, "handshake_begin", 0, HSInit_Exception, true},
    {Handshake_Responder, "handshake_out", 0, Merge, false},
    {Handshake_Responder, "handshake_nosess_out", 0, Merge, false},
    {Handshake_Responder, "delay_hosting", 0, HSMgr_Hosting, false},
    {Handshake_Responder, "session_open", 0, SessionControl, false},
    {HSInit_Exception, "delay_hosting", 0, SessMgr_Hosting, false},
    {Handshake_Manage, "delay_hosting", 0, HSMgr_Hosting, false},
    {Handshake_Manage, "delay_hosting", 1, SessMgr_Hosting, false},
    {Handshake_Manage, "handshake_out", 0, Merge, false},
    {Handshake_Manage, "session_close", 0, SessionControl, false},
    {SessionControl, "stacknotify_sessconn", 0, Interface, false},
    {SessionControl, "stacknotify_sessclose", 0, Interface, false},
    {SessionControl, "session", 0, Merge, false},
    {Session_Manage, "delay_hosting", 0, SessMgr_Hosting, false},
    {Session_Manage, "session", 0, Merge, false},
    {Session_Manage, "session_close", 0, SessionControl, false},
    {Session_Exit, "workdata_out", 0, Encrypt, false},
    {Merge, "workdata_out", 0, Encrypt, false},
    {Encrypt, "datagram_out", 0, NetIO, false},
    {Flow_Recv, "delay_hosting", 0, Flows_Timeout_Hosting, false},
    {Flow_Recv, "delay_hosting", 1, Flow_Linger_Hosting, false},
    {Flow_Recv, "workdata_in", 0, Datadispatcher, false},
    {Flow_Recv, "flowctrl_out", 0, RecvFlow_Merge, false},
    {Flow_Recv, "flow_outret", 0, RecvFlowNotify, false},
    {Flow_Send, "delay_hosting", 0, Flow_Linger_Hosting, false},
    {Flow_Send, "flow_out", 0, SendFlow_Merge, false},
    {Flow_Send, "flow_outret", 0, SendFlowNotify, false},
    {RecvFlowNotify, "stacknotify_firstreadmsg", 0, Interface, false},
    {RecvFlowNotify, "stacknotify_readmsg", 0, Interface, false},
    {SendFlowNotify, "stacknotify_writemsg", 0, Interface, false},
    {SendFlowNotify, "stacknotify_flowexc", 0, Interface, false},
    {RecvFlow_Merge, "workdata_out", 0, Encrypt, false},
    {SendFlow_Merge, "delay_hosting", 0, Flows_Timeout_Hosting, false},
    {SendFlow_Merge, "workdata_out", 0, Encrypt, false},
    {SendFlow_Merge, "workdata_out", 1, RecvFlow_Merge, false},
    // Expired linger and retransmission timers are hosted again by the
    // stages that handle them.
    {Flow_Linger_Manage, "delay_hosting", 0, Flow_Linger_Hosting, false},
    {Flows_Timeout_Manage, "delay_hosting", 0, Flows_Timeout_Hosting, false},
    {Flows_Timeout_Manage, "flow_out", 0, SendFlow_Merge, false},
    {Flows_Timeout_Manage, "flowctrl_out", 0, RecvFlow_Merge, false},
    {StackOP_Async, "stack_async_op_task", 0, StackOPDispatcher, false},
    {StackOPDispatcher, "handshake_begin", 0, Handshake_Initiator, false},
    {StackOPDispatcher, "session_close", 0, SessionControl, false},
    {StackOPDispatcher, "flow_out", 0, SendFlow_Merge, false},
    {StackOPDispatcher, "flowctrl_out", 0, RecvFlow_Merge, false},
    {StackOPDispatcher, "stack_async_op_task", 0, StackOPException, true},
    {StackOPException, "stacknotify_sessclose", 0, Interface, false},
    {StackOPException, "stacknotify_writemsg", 0, Interface, false},
};

}  // namespace rtmfplib::impl::stack_graph
