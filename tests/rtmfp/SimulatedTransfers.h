#pragma once
#include <cstdint>
#include <vector>

#include "tests/rtmfp/SimulatedPath.h"

// Whole transfers on simulated paths in virtual time: our stack's flow
// stages (FlowEnd) or an RFC 5681 sender (Rfc5681Flow) through a link and
// into a far end's socket queue, alone or several through one link.
namespace rtmfptest::simulated {

constexpr std::int64_t ms = EventClock::ns_per_ms;

// One way through a link of `rate` bytes a second (0: no limit) with a
// drop-tail queue of `link_queue` datagrams and `each_way_ms` each way, into
// a far end's socket queue of `far_queue` datagrams read as `reader` says;
// the acknowledgements come back after `each_way_ms` alone.
struct Path {
    std::int64_t each_way_ms = 0;
    double rate = 0;
    std::uint32_t link_queue = 0;
    std::uint32_t far_queue = 0;
    FarEndSocket::reading reader;
};

struct Transfer {
    double seconds = 0;
    std::uint64_t far_end_drops = 0;
    std::uint64_t link_drops = 0;
    // The far end's stalls while it lasted.
    std::uint64_t stalls = 0;
    std::uint32_t largest_window = 0;
    // The congestion window every trace_ms from the start.
    std::vector<std::uint32_t> window_trace;
};

constexpr std::int64_t trace_ms = 10;

// `bytes` one way by our sender (messages of 200 KB) or by an RFC 5681
// sender (packets of our datagrams' size).
Transfer ours_through(const Path& path, std::uint64_t bytes);
Transfer rfc5681_through(const Path& path, std::uint64_t bytes);

enum class sender { ours, rfc5681 };

struct Sharing {
    // Of what the link carried from the first flow's start plus `settle_ms`
    // until the first flow was done.
    std::vector<double> shares;
    std::vector<std::uint64_t> link_drops;
};

// Flows of `bytes` each through one link (`rate`, `queue` datagrams each
// way, `each_way_ms`), each into a far end that keeps up; the second
// starts `offset_ms` after the first.
Sharing share_link(const std::vector<sender>& senders, double rate, std::uint32_t queue, std::int64_t each_way_ms,
                   std::int64_t offset_ms, std::uint64_t bytes);

}  // namespace rtmfptest::simulated
