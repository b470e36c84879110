#pragma once
#include <cstdint>
#include <functional>

#include "chunk_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib {
class byte_writer;
}

namespace rtmfplib::impl {

// Packs one outgoing control or handshake chunk into a packet of its own.
class Merge_Handler : public handler_t::handler_core {
public:
    Merge_Handler();

    handler_t::in_queue<task::session> session_in;
    handler_t::in_queue<task::handshake_out> handshake_in;
    handler_t::in_queue<task::handshake_nosess_out> handshake_nosess_in;

    handler_t::queue_adapter<task::workdata_out> packet_out;

private:
    using chunk_writer = std::function<std::uint8_t(byte_writer& body)>;

    handler_t::handled merge(task::session& task);
    handler_t::handled merge(task::handshake_out& task);
    handler_t::handled merge(task::handshake_nosess_out& task);
    // Header, then the chunk, each held to the packet size; the packet goes
    // to encryption.
    void build(handler_t::pending_task<task::workdata_out>& packet, OpenSession* open, const chunk_writer& write);
};

}  // namespace rtmfplib::impl
