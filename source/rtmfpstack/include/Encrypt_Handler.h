#pragma once
#include <memory>

#include "Encryption.h"
#include "datagram_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib::impl {

// Seals every packet into a datagram for the arena's socket: with its
// session's keys when it names a session, else with the default key.
class Encrypt_Handler : public handler_t::handler_core {
public:
    Encrypt_Handler();

    handler_t::in_queue<task::workdata_out> packet_in;
    handler_t::queue_adapter<task::datagram_out> datagram_out;

private:
    handler_t::handled seal(task::workdata_out& packet);

    std::unique_ptr<Encryption> default_encryption_;
};

}  // namespace rtmfplib::impl
