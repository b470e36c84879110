#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "tests/rtmfp/EventClock.h"
#include "tests/rtmfp/SimulatedPath.h"

namespace rtmfptest {

// A sender with RFC 5681's congestion window and a receiver that
// acknowledges every packet at once, packet by packet in virtual time: what
// a sender sharing a network may take, as the tests' RFC 7016 sender
// (rfc_flows.Rfc5681Window) backs off on real sockets. Slow start from three
// packets grows by at most two an acknowledgement (RFC 3465), congestion
// avoidance a packet a round trip; three acknowledgements of packets sent
// later take a packet for lost, and the first loss of a flight halves it;
// a retransmission time-out leaves one packet.
class Rfc5681Flow {
public:
    Rfc5681Flow(EventClock& clock, int tally_flow, std::uint32_t packet_size);

    // Where the sender's packets and the receiver's acknowledgements go.
    Hop send_data;
    Hop send_ack;
    // `packets` packets to send, from now.
    void start(std::uint64_t packets);
    void receive_data(Datagram&& d);
    void receive_ack(Datagram&& d);

    bool done() const { return total_ != 0 && cumulative_ == total_; }
    std::uint32_t window() const { return window_; }

private:
    struct in_flight {
        std::uint64_t sequence = 0;
        std::int64_t sent_ns = 0;
        std::uint32_t skipped = 0;
        bool resent = false;
    };

    void pump();
    void send_packet(std::uint64_t sequence, bool resent);
    void grow(std::uint64_t acknowledged);
    void count_skipped(std::uint64_t newest_order, std::uint64_t sequence);
    void on_loss(std::uint64_t order);
    void sample(std::int64_t rtt_ns);
    void arm_timer();
    void on_timer(std::uint64_t generation);

    EventClock& clock_;
    const int tally_flow_;
    const std::uint32_t packet_size_;
    std::uint64_t total_ = 0;
    std::uint64_t next_new_ = 1;
    std::uint64_t cumulative_ = 0;
    std::set<std::uint64_t> acknowledged_;
    std::set<std::uint64_t> lost_;
    // By the order they were sent in.
    std::map<std::uint64_t, in_flight> flight_;
    std::map<std::uint64_t, std::uint64_t> order_of_;
    std::uint64_t sent_count_ = 0;
    std::uint32_t window_ = 3;
    std::uint32_t threshold_ = ~0u;
    std::uint32_t acknowledged_toward_growth_ = 0;
    std::uint64_t recover_ = 0;
    double srtt_s_ = -1;
    double rttvar_s_ = 0;
    double rto_s_ = 1.0;
    std::uint64_t timer_generation_ = 0;
    bool timer_armed_ = false;
    // The receiver's side.
    std::uint64_t received_through_ = 0;
    std::set<std::uint64_t> received_beyond_;
};

}  // namespace rtmfptest
