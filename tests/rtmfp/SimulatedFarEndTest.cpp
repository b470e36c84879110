#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/rtmfp/SimulatedTransfers.h"

// Our sender to a far end on the system's default socket queue, through a
// relay that only holds every datagram some milliseconds each way, in
// virtual time: what the loss test's latency runs measure on real sockets,
// where a far end that waits for a processor drops whatever reaches it
// meanwhile, whoever sends. Here its stalls come on a schedule, the same
// for our sender and for an RFC 5681 sender, and the drops come out the
// same on every run.
namespace simulated_far_end {

using namespace rtmfptest;
using namespace rtmfptest::simulated;
// Before any other file's ms in a unity batch.
using rtmfptest::simulated::ms;

// The relay passes about 30 MB/s and queues what it cannot pass yet; the
// far end's default queue holds 92 of our datagrams; it reads one in 10 µs
// and waits for a processor 10 ms in every 100.
Path stalling_far_end(std::int64_t each_way_ms) {
    Path p;
    p.each_way_ms = each_way_ms;
    p.rate = 30e6;
    p.link_queue = 1000;
    p.far_queue = 92;
    p.reader = FarEndSocket::reading{10000, 100 * ms, 10 * ms};
    return p;
}

constexpr std::uint64_t megabytes_45 = 45000000;

// The far end's queue takes what a stall leaves in flight: a window much
// larger than the path and the queue hold keeps arriving while the far end
// waits, and loses about the whole stall's worth each time (the sender of
// 1f33708a: 22 to 138 a stall at 5 to 20 ms each way, two to six times
// what the RFC 5681 sender lost). Ours loses a few a stall (3.3 at most).
constexpr double most_drops_per_stall = 8;
// A paced window leaves a stall less in flight than TCP's bursts do: ours
// loses at most 0.37 of what the RFC 5681 sender loses on the same path, a
// tenth or less from 10 ms each way on. At 40 ms the sender of 1f33708a
// stays within a few a stall but still loses 0.76 of it.
constexpr double most_share_of_rfc5681_drops = 0.5;

class FarEndThatStalls : public testing::TestWithParam<std::int64_t> {};

TEST_P(FarEndThatStalls, LosesFewOfOurDatagramsAndAtMostHalfWhatAnRfc5681SenderLoses) {
    const Path path = stalling_far_end(GetParam());
    const Transfer ours = ours_through(path, megabytes_45);
    const Transfer theirs = rfc5681_through(path, megabytes_45);
    std::printf("%lld ms each way: ours %.2f s, %llu far-end drops in %llu stalls; RFC 5681 %.2f s, %llu drops\n",
                static_cast<long long>(path.each_way_ms), ours.seconds,
                static_cast<unsigned long long>(ours.far_end_drops), static_cast<unsigned long long>(ours.stalls),
                theirs.seconds, static_cast<unsigned long long>(theirs.far_end_drops));
    EXPECT_LE(ours.far_end_drops, most_drops_per_stall * ours.stalls);
    EXPECT_LE(ours.far_end_drops, most_share_of_rfc5681_drops * theirs.far_end_drops);
    // Each stall cuts the window; one that grows back as TCP's does keeps
    // about TCP's pace (0.6 to 1.2 times its time).
    EXPECT_LE(ours.seconds, 1.5 * theirs.seconds);
}

INSTANTIATE_TEST_SUITE_P(EachWay, FarEndThatStalls, testing::Values(0, 2, 5, 10, 20, 40),
                         [](const testing::TestParamInfo<std::int64_t>& info) {
                             return std::to_string(info.param) + "ms";
                         });

}  // namespace simulated_far_end
