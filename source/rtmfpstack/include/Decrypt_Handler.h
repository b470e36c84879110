#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "Decryption.h"
#include "datagram_tasks.h"
#include "packet_session.h"
#include "packet_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib::impl {

// The session a local session id names, if any.
using session_finder = std::function<counted_ref<packet_session>(std::uint32_t sid)>;

// Opens each received datagram into a packet: with its session's keys when
// the session is alive, else with the default key (handshakes), keeping then
// the arena the datagram came in on.
class Decrypt_Handler : public handler_t::handler_core {
public:
    explicit Decrypt_Handler(session_finder find_session);

    handler_t::in_queue<task::datagram_in> received_in;
    handler_t::queue_adapter<task::workdata_in> packet_out;

private:
    handler_t::handled open(task::datagram_in& datagram);

    session_finder find_session_;
    std::unique_ptr<Decryption> default_decryption_;
};

}  // namespace rtmfplib::impl
