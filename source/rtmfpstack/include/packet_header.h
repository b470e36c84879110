#pragma once
#include <cstdint>

namespace rtmfplib {

// The flags byte of a plain packet and the timestamps it announces. The
// timestamps count units of 4 ms.
struct packet_header {
    bool time_critical = false;
    bool time_critical_reverse = false;
    bool has_timestamp = false;
    bool has_timestamp_echo = false;
    // 1 initiator, 2 responder, 3 startup.
    std::uint8_t mode = 1;
    std::uint16_t timestamp = 0;
    std::uint16_t timestamp_echo = 0;
};

}  // namespace rtmfplib
