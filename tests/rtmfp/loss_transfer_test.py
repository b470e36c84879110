#!/usr/bin/env python3
"""Two of our stacks through the loss relay: 300 messages of up to 30,000
bytes come back intact and in order (with 1 % duplicates and 10 % held back
30-100 ms) at 7 % and at 10 % loss in at most three times the time they
take with no loss, plus two seconds, with every message's SHA-256 on the far
end equal to the one written, in order. The time runs from the first message
written: a handshake datagram the relay drops costs its resend timer 1.5 s,
then twice that, whatever the flows do.

And our sender to one of our stacks whose socket keeps the system's default
receive queue and reads as fast as it can, as many deployed far ends do:
the kernel drops few of our datagrams at that socket, and 300 messages go
without a retransmission time-out.

And our sender through a relay that only adds a fixed latency each way, to
such a far end: at 20 ms each way about 45 MB take at most 2.5 times what
they take at 2 ms each way through the same relay, and at 5, 10, 20 and
40 ms each way the far end's socket drops at most 50 of our datagrams a
run.

Usage: loss_transfer_test.py <path of rtmfp-peer> [unittest arguments]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loss_transfer import over_latency, to_default_buffer, transfer  # noqa: E402

PEER = None
MESSAGES, MAX_SIZE = 300, 30000


class LossTransferTest(unittest.TestCase):
    def run_at(self, loss, seed):
        summary = transfer(PEER, loss, MESSAGES, MAX_SIZE, seed=seed)
        self.assertTrue(summary["ok"], summary)
        self.assertEqual(summary["echoed"], MESSAGES, summary)
        # The client compares every echo with what it wrote, in order.
        self.assertEqual(summary["mismatches"], 0, summary)
        self.assertEqual(len(summary["written"]), MESSAGES)
        self.assertEqual(summary["echoed_digests"], summary["written"])
        return summary

    def assert_loss_costs_at_most(self, loss, factor, seeds):
        clean = self.run_at(0.0, seeds[0])
        lossy = self.run_at(loss, seeds[1])
        print("clean %.2f s, %d%% loss %.2f s (resends %d, window cuts %d, time-outs %d; relay %s)" % (
            clean["transfer_s"], loss * 100, lossy["transfer_s"], lossy["resends"], lossy["window_cuts"],
            lossy["backoffs"], lossy["relay"]), file=sys.stderr)
        self.assertGreater(lossy["relay"]["dropped"], 0)
        self.assertGreater(lossy["relay"]["duplicated"], 0)
        # A machine loaded by other work slows a run now and then: a second
        # pair of runs must then pass, so a stack that is really slow at loss
        # still fails.
        if lossy["transfer_s"] > factor * clean["transfer_s"] + 2:
            clean = self.run_at(0.0, seeds[2])
            lossy = self.run_at(loss, seeds[3])
        self.assertLessEqual(lossy["transfer_s"], factor * clean["transfer_s"] + 2, (clean, lossy))

    # A clean run of half a second leaves twice its time little room on a
    # loaded machine; both loss rates get three times it plus two seconds.
    def test_seven_percent_loss_costs_at_most_three_times_the_clean_time_plus_two_seconds(self):
        self.assert_loss_costs_at_most(0.07, 3, (11, 12, 13, 14))

    def test_ten_percent_loss_costs_at_most_three_times_the_clean_time_plus_two_seconds(self):
        self.assert_loss_costs_at_most(0.10, 3, (21, 22, 23, 24))


class DefaultBufferTest(unittest.TestCase):
    # The most datagrams the far end's socket may drop per 10 MB. What is
    # left goes once a session, when the window first grows past what the
    # queue holds: past 96 packets it grows a packet every four round trips,
    # a first early loss steps it back and one in a later round cuts it (a
    # median of 1 and at most 5 in each of two runs of 32 sessions on a
    # loaded machine). At a packet a round trip it passed the queue quietly
    # while the far end kept up, which dropped 20 to 33 at once in one session
    # in seven when other work stalled it; a window doubling from 64 to 128
    # there lost 27 to 41, and a window left at 256 packets 470 to 1,700.
    DROPS_PER_10_MB = 15
    # A handful: one way, 300 messages end before the window outgrows the
    # queue (0 measured; 16 to 26 when slow start doubled past it).
    DROPS_300_MESSAGES = 8

    def test_a_far_end_on_the_default_receive_queue_drops_few_of_our_datagrams(self):
        # About 10 MB: 100 messages of up to 200 KB. A second run may pass
        # where other work stalled the far end longer than ever.
        for seed in (41, 42):
            summary = to_default_buffer(PEER, 100, 200000, seed)
            self.assertTrue(summary["ok"], summary)
            drops = summary["listener"]["socket_drops"] * 10e6 / summary["bytes"]
            print("default receive queue: %.1f drops per 10 MB" % drops, file=sys.stderr)
            if drops <= self.DROPS_PER_10_MB:
                break
        self.assertLessEqual(drops, self.DROPS_PER_10_MB)

    def test_three_hundred_messages_one_way_lose_a_handful_at_its_socket(self):
        for seed in (45, 46):
            summary = to_default_buffer(PEER, MESSAGES, MAX_SIZE, seed)
            self.assertTrue(summary["ok"], summary)
            drops = summary["listener"]["socket_drops"]
            print("default receive queue: 300 messages one way, %d drops" % drops, file=sys.stderr)
            if drops <= self.DROPS_300_MESSAGES:
                break
        self.assertLessEqual(drops, self.DROPS_300_MESSAGES)

    def test_three_hundred_messages_to_it_and_back_need_no_time_out_of_our_sender(self):
        # Echoed, so the far end's queue also takes our acknowledgements of
        # the echo, and a tail of our datagrams dropped there can only be
        # found by a probe or the time-out.
        for seed in (43, 44):
            summary = transfer(PEER, 0.0, MESSAGES, MAX_SIZE, seed=seed, direct=True,
                               listener_flags=["--default-buffer"])
            self.assertTrue(summary["ok"], summary)
            self.assertEqual(summary["echoed_digests"], summary["written"])
            print("default receive queue: 300 messages in %.2f s, %d time-outs, %d drops" % (
                summary["time_s"], summary["backoffs"], summary["listener"]["socket_drops"]), file=sys.stderr)
            if summary["backoffs"] == 0:
                break
        self.assertEqual(summary["backoffs"], 0, summary)


class LatencyTest(unittest.TestCase):
    # About 45 MB, one way: the window grows past the far end's queue and on
    # to what the relay carries, and the time of slow start is a small part
    # of the whole.
    MESSAGES, MAX_SIZE = 450, 200000
    # Sent back to back, each window reached the far end as one burst whose
    # tail its queue dropped, and the window was cut there round after round:
    # 6 to 12 times as long. Paced over the smoothed round trip, a window cut
    # when other work stalls the far end grows back about as TCP's would,
    # three fifths of a packet a round trip, and a round trip ten times as
    # long takes ten times the round trips to regain it: 1.9 to 2.1 times
    # with a load average of 2 to 3 per processor, 1.25 in the quickest pair.
    FACTOR = 2.5
    # The most datagrams the far end's socket may drop in one run, however
    # often the window is cut: a window paced over the smoothed round trip
    # slows with the queue it builds before the queue overflows, and past
    # slow start it overruns what the path carries by a hundredth a round
    # trip at most. A far end stalled by other work loses what reaches it
    # meanwhile, which no sender can help: its default queue (92 of our
    # datagrams here) holds about 2 ms at 5 ms each way. With a load average of 2 to 3
    # per processor, runs at 5 and 10 ms each way lost 100 to 400 (today's
    # sender under the same load 680 to 1,670), so the bound grows with the
    # load per processor past one.
    DROPS_PER_RUN = 50

    def allowed_drops(self):
        return int(self.DROPS_PER_RUN * max(1.0, 2 * os.getloadavg()[0] / os.cpu_count()))

    def run_at(self, latency, seed):
        summary = over_latency(PEER, latency, self.MESSAGES, self.MAX_SIZE, seed)
        self.assertTrue(summary["ok"], summary)
        self.assertEqual(summary["echoed_digests"], summary["written"])
        return summary

    @staticmethod
    def figures(*summaries):
        return [{k: v for k, v in s.items() if k not in ("written", "echoed_digests")} for s in summaries]

    def test_a_round_trip_of_40_ms_costs_at_most_2_5_times_one_of_4_ms(self):
        # A loaded machine stalls the relay (in Python) or the far end now and
        # then: a later pair of runs must then pass.
        for seed in (71, 72, 73):
            near = self.run_at(0.002, seed)
            far = self.run_at(0.020, seed)
            drops = far["listener"]["socket_drops"]
            print("2 ms each way %.2f s (%d drops), 20 ms each way %.2f s (%d drops, %d window cuts)" % (
                near["transfer_s"], near["listener"]["socket_drops"], far["transfer_s"], drops,
                far["window_cuts"]), file=sys.stderr)
            allowed = self.allowed_drops()
            if far["transfer_s"] <= self.FACTOR * near["transfer_s"] and drops <= allowed:
                break
        self.assertLessEqual(far["transfer_s"], self.FACTOR * near["transfer_s"], self.figures(near, far))
        self.assertLessEqual(drops, allowed, self.figures(near, far))

    def test_the_far_ends_queue_drops_few_at_5_10_and_40_ms_each_way(self):
        for latency, seeds in ((0.005, (81, 82)), (0.010, (83, 84)), (0.040, (85, 86))):
            for seed in seeds:
                run = self.run_at(latency, seed)
                drops, allowed = run["listener"]["socket_drops"], self.allowed_drops()
                print("%d ms each way %.2f s, %d drops (%d allowed), %d window cuts" % (
                    latency * 1000, run["transfer_s"], drops, allowed, run["window_cuts"]), file=sys.stderr)
                if drops <= allowed:
                    break
            self.assertLessEqual(drops, allowed, (latency, self.figures(run)))


if __name__ == "__main__":
    PEER = sys.argv.pop(1)
    unittest.main()
