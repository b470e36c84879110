#pragma once
#include <cstdint>

namespace rtmfplib {

// A session's keepalive and idle periods.
struct SessionTimeouts {
    std::uint32_t keepalive_ms = 10000;
    std::uint32_t idle_ms = 120000;
};

// The stack's own periods and sizes, one table for the process.
struct stack_timeouts {
    std::uint32_t close_resend_ms = 5000;
    std::uint32_t close_give_up_ms = 90000;
    std::uint32_t farclose_linger_ms = 19000;
    std::uint32_t handshake_ms = 95000;
    std::uint32_t hello_resend_ms = 1500;
    // Bytes of a packet's chunks and padding when the session gives no size.
    std::uint32_t default_packet_size = 1280;

    static const stack_timeouts& values();
};

}  // namespace rtmfplib
