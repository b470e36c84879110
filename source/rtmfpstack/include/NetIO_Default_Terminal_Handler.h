#pragma once
#include <cstdint>

#include "datagram_tasks.h"
#include "rtmfp_handlers_core.h"

namespace rtmfplib {

// Logs a send that failed.
void log_send_result(std::int32_t error);

namespace impl {

// Where sent datagrams end: a failed send is logged (the flows resend), and
// the datagram goes back to its pool.
class NetIO_Default_Terminal_Handler : public handler_t::handler_core {
public:
    NetIO_Default_Terminal_Handler()
        : sent_in(*this, [](task::datagram_out& datagram) {
              log_send_result(datagram.error);
              return handler_t::handled::finished;
          }) {}

    handler_t::in_queue<task::datagram_out> sent_in;
};

}  // namespace impl
}  // namespace rtmfplib
