#pragma once
#include <cstdint>
#include <memory>

#include "Encryption.h"
#include "datagram_tasks.h"
#include "packet_tasks.h"
#include "rtmfp_handlers_core.h"
#include "seal_batch.h"

namespace rtmfplib::impl {

// Seals every packet into a datagram for the arena's socket: with its
// session's keys when it names a session, else with the default key.
//
// Packets under AES keys are encrypted several at once. Each datagram is
// queued in order as its packet comes, but the queue's consumer runs only
// when flush() has encrypted them: when a batch is full and at the end of
// every poll, so no datagram waits for a batch to fill. The datagram queue
// must therefore not be one that runs its consumer on every push.
class Encrypt_Handler : public handler_t::handler_core {
public:
    Encrypt_Handler();

    handler_t::in_queue<task::workdata_out> packet_in;
    handler_t::queue_adapter<task::datagram_out> datagram_out;

    // Seals what waits and hands every queued datagram on; returns how many
    // the consumer took.
    std::uint32_t flush();

private:
    handler_t::handled seal(task::workdata_out& packet);

    std::unique_ptr<Encryption> default_encryption_;
    seal_batch batch_;
};

}  // namespace rtmfplib::impl
