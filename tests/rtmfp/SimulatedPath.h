#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "tests/rtmfp/EventClock.h"

namespace rtmfptest {

// A datagram on a simulated path: its bytes (a modelled sender's packet
// carries only its numbers), its size on the wire, and the flow it belongs
// to, for tallies.
struct Datagram {
    std::vector<std::uint8_t> bytes;
    std::uint32_t size = 0;
    int flow = 0;
};

// Where a datagram goes next.
using Hop = std::function<void(Datagram&&)>;

// One way of a link: a drop-tail queue of at most `queue` datagrams (the one
// going out included) drained at `rate` bytes a second (0: at once), then
// `delay` on the way, as the tests' relay (udp_relay.Lane) does.
class LinkLane {
public:
    LinkLane(EventClock& clock, double rate, std::uint32_t queue, std::int64_t delay_ns);

    // Takes a datagram now; false when the queue is full.
    bool offer(Datagram&& d, Hop next);
    // Where to send datagrams that take this lane and then next.
    Hop toward(Hop next);
    // Datagrams of a flow the queue dropped.
    std::uint64_t dropped(int flow) const;
    // Bytes of a flow that left the queue from from_ns up to to_ns.
    std::uint64_t carried_between(int flow, std::int64_t from_ns, std::int64_t to_ns) const;

private:
    EventClock& clock_;
    const double rate_;
    const std::uint32_t queue_;
    const std::int64_t delay_ns_;
    std::deque<std::int64_t> leaving_;
    std::int64_t free_at_ns_ = 0;
    std::map<int, std::uint64_t> dropped_;
    // When each datagram of a flow left the queue, and its size.
    std::map<int, std::vector<std::pair<std::int64_t, std::uint32_t>>> departures_;
};

// A far end's socket: a queue of `capacity` datagrams that its process
// reads one every `read_ns`, except while it stalls (every `stall_every_ns`
// it stops for `stall_ns`, as a process waiting for a processor does). What
// comes while the queue is full is dropped.
class FarEndSocket {
public:
    struct reading {
        std::int64_t read_ns = 0;
        std::int64_t stall_every_ns = 0;
        std::int64_t stall_ns = 0;
    };

    FarEndSocket(EventClock& clock, std::uint32_t capacity, reading r, Hop deliver);

    void arrive(Datagram&& d);
    std::uint64_t dropped() const { return dropped_; }

private:
    // When the reader is next free to read, from now_ns.
    std::int64_t next_read_at(std::int64_t now_ns) const;
    void read_next();

    EventClock& clock_;
    const std::uint32_t capacity_;
    const reading reader_;
    Hop deliver_;
    std::deque<Datagram> held_;
    bool reading_ = false;
    std::uint64_t dropped_ = 0;
};

}  // namespace rtmfptest
