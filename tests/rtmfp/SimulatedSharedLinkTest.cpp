#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/rtmfp/SimulatedTransfers.h"

// Flows through one link of 4 MB/s with a drop-tail queue of 64 datagrams
// and 20 ms each way (the shared link of shared_link.py), started together,
// in virtual time: the shares and the drops come out the same on every run.
// Flows started at the same instant fall into step with the link's queue,
// and which one the queue favours then depends on a millisecond more or
// less; each comparison therefore runs with the second flow started 0, 5,
// 13 and 21 ms after the first.
namespace simulated_shared_link {

using namespace rtmfptest;
using namespace rtmfptest::simulated;
using rtmfptest::simulated::ms;

constexpr double rate = 4e6;
constexpr std::uint32_t queue = 64;
constexpr std::int64_t each_way_ms = 20;
constexpr std::uint64_t megabytes_30 = 30000000;
constexpr std::int64_t offsets_ms[] = {0, 5, 13, 21};

struct Comparison {
    std::vector<Sharing> runs;
    // The first flow's share of everything the link carried in all runs
    // (each run's own shares weighed alike).
    double first_share = 0;
};

Comparison compare(sender first, sender second) {
    Comparison c;
    for (std::int64_t offset : offsets_ms) {
        c.runs.push_back(share_link({first, second}, rate, queue, each_way_ms, offset, megabytes_30));
        const Sharing& s = c.runs.back();
        std::printf("second %lld ms later: shares %.2f / %.2f, link drops %llu / %llu\n",
                    static_cast<long long>(offset), s.shares[0], s.shares[1],
                    static_cast<unsigned long long>(s.link_drops[0]), static_cast<unsigned long long>(s.link_drops[1]));
        c.first_share += s.shares[0] / std::size(offsets_ms);
    }
    return c;
}

// RFC 5681's window is the most a sender sharing a network may take. Ours
// takes at most its share beside it (0.38 to 0.45 of the link; the sender of
// 1f33708a took 0.58 to 0.92), and, paced, loses fewer datagrams at the
// link's queue than that sender's bursts do (30 to 100 against 138 to 170;
// the sender of 1f33708a lost 285 to 340 against 142 to 183).
TEST(SimulatedSharedLink, OursBesideAnRfc5681SenderTakesNoMoreThanItsHalfAndLosesLess) {
    const Comparison c = compare(sender::ours, sender::rfc5681);
    for (const Sharing& s : c.runs) {
        EXPECT_LE(s.shares[0], 0.6);
        EXPECT_GE(s.shares[0], 1.0 / 3) << "no more than half of what the RFC 5681 sender takes";
        EXPECT_LE(s.link_drops[0], s.link_drops[1]);
    }
    EXPECT_LE(c.first_share, 0.55);
}

TEST(SimulatedSharedLink, TwoOfOursSplitTheLink) {
    const Comparison c = compare(sender::ours, sender::ours);
    for (const Sharing& s : c.runs) {
        EXPECT_GE(s.shares[0], 0.35);
        EXPECT_LE(s.shares[0], 0.65);
    }
    EXPECT_GE(c.first_share, 0.45);
    EXPECT_LE(c.first_share, 0.55);
}

// Alone on the link, our window meets the link's queue again and again:
// past slow start each cut grows back by at most a packet or a hundredth of
// the window a round trip, as RFC 7016's example congestion control does
// (the sender of 1f33708a grew an eighth a round trip), and soon enough to
// keep the link busy.
TEST(SimulatedSharedLink, AloneOurWindowGrowsBackNoFasterThanAHundredthARoundTripAndKeepsTheLinkBusy) {
    Path link;
    link.each_way_ms = each_way_ms;
    link.rate = rate;
    link.link_queue = queue;
    link.far_queue = 1 << 20;
    const Transfer t = ours_through(link, megabytes_30);
    std::printf("alone: %.2f s, %llu link drops, largest window %u\n", t.seconds,
                static_cast<unsigned long long>(t.link_drops), t.largest_window);
    const std::vector<std::uint32_t>& w = t.window_trace;
    const std::size_t first_cut = std::adjacent_find(w.begin(), w.end(), std::greater<>()) - w.begin();
    ASSERT_LT(first_cut, w.size()) << "the link's queue cut the window";
    // Any ten round trips of growth, counted at the path's least round trip
    // (an empty queue): no more than that many times a packet or a
    // hundredth of the window.
    const double rounds = 10;
    const std::size_t span = static_cast<std::size_t>(rounds * 2 * each_way_ms / trace_ms);
    double fastest = 0;
    std::size_t fastest_at = 0;
    for (std::size_t i = first_cut + 1; i + span < w.size(); ++i) {
        if (!std::is_sorted(w.begin() + i, w.begin() + i + span + 1)) continue;
        const double allowed = rounds * std::max(1.0, w[i + span] / 100.0) + 1;
        if ((w[i + span] - w[i]) / allowed > fastest) {
            fastest = (w[i + span] - w[i]) / allowed;
            fastest_at = i;
        }
    }
    std::printf("fastest growth: %.2f of what ten round trips allow, from %zu ms\n", fastest, fastest_at * trace_ms);
    EXPECT_LE(fastest, 1.0) << "from " << w[fastest_at] << " packets at " << fastest_at * trace_ms << " ms";
    EXPECT_GE(megabytes_30 / t.seconds, 0.85 * rate);
}

}  // namespace simulated_shared_link
