#pragma once
#include <cstdint>

namespace rtmfplib {

// How many packets a session's send flows may put on the network before
// more acknowledgements arrive. All counts are packets.
class Congestion_Control {
public:
    virtual ~Congestion_Control() = default;
    virtual bool can_send(std::uint32_t n) const = 0;
    // Packets that may go now: the window less what is in flight.
    virtual std::uint32_t credit() const = 0;
    virtual void reset() = 0;
    // n packets went out; returns the credit left.
    virtual std::uint32_t consume(std::uint32_t n) = 0;
    // The packets the flows count in flight: neither acknowledged nor taken
    // for lost.
    virtual void set_in_flight(std::uint32_t n) = 0;
    // An acknowledgement of n packets that reported no loss.
    virtual void on_ack(std::uint32_t n) = 0;
    virtual void on_loss() = 0;
    // A loss reported sooner than the path has been seen to hold datagrams
    // back: perhaps only late. Returns whether the window took it in (cut,
    // or held from growing); false leaves the acknowledgement to grow it.
    virtual bool on_early_loss() = 0;
    // Whether the path has lately held datagrams back far longer than its
    // jitter, so that a loss reported early may be a datagram still coming.
    virtual void set_path_holds_back(bool holds_back) = 0;
    // Whether the packets are paced over the round trip, so that a window
    // reaches the far end as a stream and not as one burst.
    virtual void set_paced(bool paced) = 0;
    virtual void on_timeout() = 0;
    // The flows were idle for a retransmission time-out: what they send next
    // must not come as one burst of a window grown long ago.
    virtual void on_idle() = 0;
    // Whether packets queue on the path (the round trip grew well past its
    // least): a window past a few packets is cut as for a loss when a queue
    // is first seen, and then only stops growing until it drains.
    virtual void on_queueing(bool queueing) = 0;
    // The round trip rose a little past its least: a queue starts to build,
    // and slow start, which would double it within a round trip, ends.
    virtual void on_round_trip_rising() = 0;
};

namespace impl::ccc {

// A packet-counting window. Below the threshold (64 at first) it grows by
// the packets each acknowledgement covers (doubling once per round trip),
// above it by one packet a round trip (a window of packets acknowledged), as
// TCP's does, up to 256; a packet every four round trips past a far end's
// usual queue until a loss, and every eight near the window a loss cut. A
// loss divides it by 1.414, once per round trip: later reports of packets
// that were already in flight when it was cut belong to the same loss. A
// queue building on the path counts as one loss, and holds the window from
// growing until it drains, so a far end that reads slowly is not flooded. A
// retransmission time-out brings the window back to one packet; after
// idling it starts again from a restart window.
//
// While the packets are paced, no window arrives as a burst: slow start
// doubles the window to 128 and then grows it by at most 64 a round trip, on
// to 1024 unless a loss, a queue or a rising round trip ends it. Above the
// threshold the window grows by three fifths of a packet a round trip up to
// a window of 100, and by 0.6 % of itself above it, up to 1024: three fifths
// of RFC 7016's example congestion control, which grows a packet or a
// hundredth of the window, whichever is more. That is slower than RFC 5681's
// packet a round trip below a window of 166 and faster above it (six
// packets a round trip at 1024), while a loss cuts to seven tenths where
// TCP halves.
//
// In slow start past a burst, a loss ends it even when it may be a datagram
// only held back. Above the threshold, on a path watched for a while and not
// seen holding datagrams back, an early loss steps the window back by an
// eighth and stops its growth, and one more in a later round is taken for a
// loss: a far end's full queue drops the tail of the window round after
// round, while a datagram that is merely late comes alone.
class v1 final : public Congestion_Control {
public:
    // The largest window unpaced, that is below a least round trip of a few
    // milliseconds: 256 packets of 1280 bytes a millisecond are 330 MB/s,
    // more than loopback or a local network carries, and a far end's socket
    // queue enlarged as ours are (4 MB) takes them all at once.
    static constexpr std::uint32_t largest_window = 256;
    // The largest window paced: 1024 packets a round trip of 40 ms are
    // 33 MB/s, about what a path with that round trip may carry; paced, a
    // window this large still reaches the far end as a stream.
    static constexpr std::uint32_t largest_paced_window = 1024;
    // Where slow start ends at first, unpaced. Its last doubling sends at
    // once a window more than the far end took in the round before, and the
    // default socket queue of many systems (about 92 datagrams of 1,300
    // bytes) overflows on a doubling from 64 to 128. Past 64 the window
    // passes such a queue a packet a round trip, and the first loss cuts it.
    static constexpr std::uint32_t initial_threshold = 64;
    // Where slow start ends at first, paced: only at the largest window. A
    // paced round that passes what the path carries builds a queue the
    // round trip shows (on_round_trip_rising), before any loss.
    static constexpr std::uint32_t paced_threshold = largest_paced_window;
    // Paced, slow start past this window grows by at most half of it a round
    // trip, as TCP's limited slow start does: its last round sends at most
    // 64 packets more than the path carries, where a doubling from a few
    // hundred sent hundreds more than a far end's default queue holds.
    static constexpr std::uint32_t limited_slow_start_window = 128;
    // The window after the flows idled for a retransmission time-out: what
    // the path carried long ago tells nothing of now, and TCP restarts from
    // its initial window (ten segments at most); eight packets leave even
    // unpaced as no burst a far end's queue drops.
    static constexpr std::uint32_t restart_window = 8;
    // A queue on the path neither cuts nor holds a window of at most this
    // many packets: so few did not build it (other traffic did), and a cut
    // there ends slow start in its first round trips, where a window of one
    // packet waits out the far end's delayed acknowledgement each round trip.
    static constexpr std::uint32_t queue_free_window = 8;
    // In slow start past this window, an early loss ends it: the window
    // doubles each round trip, and the first datagram a far end's full
    // queue drops is the only warning before it drops a run.
    static constexpr std::uint32_t early_loss_window = 32;
    // Unpaced, from seven eighths of the window a loss cut (less the window
    // cut divided by near_loss_divisor), growth takes near_loss_slowdown
    // times as many round trips: the path has shown it carries about that
    // window, and a far end's full queue drops a run each time it is passed.
    // The cut takes the window to seven tenths: the way back to seven eighths
    // goes at the full pace.
    static constexpr std::uint32_t near_loss_slowdown = 8;
    static constexpr std::uint32_t near_loss_divisor = 8;
    // Unpaced, past the default queue of many systems and until a first
    // loss, growth takes cautious_slowdown times as many round trips: a far
    // end that kept up for a while lets the window pass its queue without a
    // drop, and when other work then stalls it, drops at once all the window
    // holds beyond the queue.
    static constexpr std::uint32_t cautious_window = 96;
    static constexpr std::uint32_t cautious_slowdown = 4;
    // Paced, above the threshold, the window grows a packet a round trip, or
    // a hundredth of itself when that is more (a packet for every this many
    // acknowledged), as RFC 7016's example congestion control grows, and of
    // that only paced_growth_fifths. An eighth a round trip took the link
    // from the flows beside it and ran ahead of what the path carried, which
    // it learned only from drops; growing more slowly still near the window
    // a loss cut, as the unpaced window does, made long transfers over a
    // round trip of tens of milliseconds slower.
    static constexpr std::uint32_t paced_growth_acks = 100;
    // A loss cuts the window to seven tenths where TCP halves it: a sender
    // that cuts by a factor b matches TCP's share growing 3b / (2 - b)
    // packets a round trip, 0.52 for b = 0.29, when both see the same
    // losses. Paced, ours sees more of them: it loses a datagram each time a
    // shared queue fills, where TCP's bursts lose many at once for one cut.
    // Three fifths was the least growth at which ours took about half of a
    // link beside an RFC 5681 sender.
    static constexpr std::uint32_t paced_growth_fifths = 3;
    // A loss sets the threshold to half the window (divided by this), as TCP
    // does, so that slow start after a time-out stops where the path carried
    // about half of what overflowed it.
    static constexpr std::uint32_t loss_threshold_divisor = 2;

    // A path is first seen holding datagrams back a few hundred packets into
    // a session, when a held acknowledgement brings an old timestamp back;
    // before this many packets went, early losses above the threshold are
    // left to the acknowledgement as on a path that holds them back.
    static constexpr std::uint64_t watched_packets = 2048;
    // An early loss that stopped growth is forgotten when no other came
    // within this many windows of packets.
    static constexpr std::uint32_t suspicion_rounds = 8;
    // An early loss steps the window back by an eighth (divided by this): a
    // small step, as the datagram may only be late.
    static constexpr std::uint32_t early_loss_step_divisor = 8;
    // A report half a window of packets (divided by this) after the one
    // suspected is of a datagram sent after it: a later round's.
    static constexpr std::uint32_t later_round_divisor = 2;

    v1() { v1::reset(); }

    bool can_send(std::uint32_t n) const override { return credit() >= n; }
    std::uint32_t credit() const override { return window_ > in_flight_ ? window_ - in_flight_ : 0; }
    void reset() override;
    std::uint32_t consume(std::uint32_t n) override;
    void set_in_flight(std::uint32_t n) override { in_flight_ = n; }
    void on_ack(std::uint32_t n) override;
    void on_loss() override;
    bool on_early_loss() override;
    void on_timeout() override;
    void on_idle() override;
    void on_queueing(bool queueing) override;
    void on_round_trip_rising() override;
    void set_path_holds_back(bool holds_back) override { holds_back_ = holds_back; }
    void set_paced(bool paced) override;

    std::uint32_t window() const { return window_; }
    std::uint32_t threshold() const { return threshold_; }
    std::uint32_t in_flight() const { return in_flight_; }

private:
    std::uint32_t window_ = 1;
    std::uint32_t in_flight_ = 0;
    std::uint32_t threshold_ = initial_threshold;
    // Packets acknowledged toward the next packet of growth, above the
    // threshold and in paced slow start past limited_slow_start_window.
    std::uint32_t acked_toward_growth_ = 0;
    // The window the last loss cut; 0 before any.
    std::uint32_t loss_window_ = 0;
    // Packets sent since the reset, and the count at which the packets in
    // flight at the last cut have all been answered for.
    std::uint64_t sent_ = 0;
    std::uint64_t recovery_ends_ = 0;
    // A queue on the path stands, and the window was answered for it: it
    // does not grow until the queue drained.
    bool queue_held_ = false;
    bool holds_back_ = false;
    bool paced_ = false;
    // The threshold is where a rising round trip ended slow start, and no
    // loss or time-out has set it since.
    bool threshold_from_rise_ = false;
    // After an early loss above the threshold: the count of packets sent at
    // which its round ends (0 when none stands), and at which it is
    // forgotten.
    std::uint64_t suspect_round_ends_ = 0;
    std::uint64_t suspect_forgotten_ = 0;
    // Takes `acked` packets acknowledged in slow start toward growth, and
    // returns the packets the window grows by for them.
    std::uint32_t advance_slow_start(std::uint32_t acked);
    // Packets acknowledged per packet of growth above the threshold.
    std::uint32_t acks_per_packet() const;
    bool near_last_loss() const;
    std::uint32_t ceiling() const { return paced_ ? largest_paced_window : largest_window; }
    // An early loss above the threshold, the first for a while.
    void suspect();
    // A second early loss in a later round than the one suspected.
    bool confirms_suspect();
};

}  // namespace impl::ccc
}  // namespace rtmfplib
