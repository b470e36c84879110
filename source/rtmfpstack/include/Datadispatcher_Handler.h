#pragma once
#include "chunk_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib {
class byte_reader;
}

namespace rtmfplib::impl {

// Reads a packet's header and hands each chunk on: control chunks to the
// session stage, handshake chunks to the responder or initiator, flow control
// to the send flows, and the packet itself to the receive flows at its first
// flow chunk (they hand it back at the first chunk that is not theirs, and
// reading goes on there).
class Datadispatcher_Handler : public handler_t::handler_core {
public:
    Datadispatcher_Handler();

    handler_t::in_queue<task::workdata_in> packet_in;

    handler_t::queue_adapter<task::session> session_out;
    handler_t::queue_adapter<task::handshake_init> handshake_init_out;
    handler_t::queue_adapter<task::handshake_resp> handshake_resp_out;
    handler_t::queue_adapter<task::flowctrl> flowctrl_out;
    handler_t::queue_adapter<task::workdata_in> flows_out;

private:
    handler_t::handled dispatch(task::workdata_in& packet);
    byte_reader start_reading(task::workdata_in& packet);
    // false: the packet went to the receive flows.
    bool route(task::workdata_in& packet, std::uint8_t type, const byte_reader& body);
    void to_session(task::workdata_in& packet, std::uint8_t type, const byte_reader& body);
    void to_responder(task::workdata_in& packet, std::uint8_t type, const byte_reader& body);
    void to_initiator(task::workdata_in& packet, std::uint8_t type, const byte_reader& body);
    void to_flow_control(task::workdata_in& packet, std::uint8_t type, const byte_reader& body);
};

}  // namespace rtmfplib::impl
