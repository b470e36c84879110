#pragma once
#include <array>
#include <cstdint>

#include "endpoint.h"
#include "rtmfp_ref.h"

namespace rtmfplib {

class Arena;

namespace task {

// Bytes a datagram task can hold: receives read at most this many, sends send
// at most this many.
constexpr std::uint32_t datagram_buffer_size = 2048;

// A datagram and the arena whose socket it came in on or goes out from.
struct datagram {
    // The sender of a received datagram, the destination of one to send.
    endpoint peer;
    std::array<std::uint8_t, datagram_buffer_size> buffer;
    std::uint32_t size = 0;
    std::int32_t error = 0;
    counted_ref<Arena> arena;

    void reset() {
        peer = endpoint{};
        size = 0;
        error = 0;
        arena.reset();
    }
};

// Received (or to be received) on one socket of an arena. The peer's IPv6
// flag, set before the receive, says which socket.
struct datagram_in : datagram {};

// Sealed, to be sent from the arena's socket of the destination's family.
struct datagram_out : datagram {};

}  // namespace task
}  // namespace rtmfplib
