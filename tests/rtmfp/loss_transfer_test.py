#!/usr/bin/env python3
"""Two of our stacks through the loss relay: 300 messages of up to 30,000
bytes come back intact and in order (with 1 % duplicates and 10 % held back
30-100 ms) at 7 % and at 10 % loss in at most three times the time they
take with no loss, plus two seconds, with every message's SHA-256 on the far
end equal to the one written, in order. The time runs from the first message
written: a handshake datagram the relay drops costs its resend timer 1.5 s,
then twice that, whatever the flows do.

And our sender to one of our stacks whose socket keeps the system's default
receive queue and reads as fast as it can, as many deployed far ends do,
directly and through a relay that only adds a fixed latency each way: every
message arrives intact and in order. How many datagrams that far end's
socket drops, and how long the transfers take, depend on how long the
machine keeps the far end from a processor: the tests in virtual time
(SimulatedFarEndTest.cpp) bound the drops against an RFC 5681 sender's
through the same path and stalls, and scripts/bench-rtmfp prints the
figures of these runs beside their aims.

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
    def test_a_far_end_on_the_default_receive_queue_gets_every_message_intact(self):
        # About 10 MB one way, then 300 short messages one way and echoed.
        for messages, max_size, seed in ((100, 200000, 41), (MESSAGES, MAX_SIZE, 45)):
            summary = to_default_buffer(PEER, messages, max_size, seed)
            self.assertTrue(summary["ok"], summary)
            self.assertEqual(summary["echoed_digests"], summary["written"])
            self.assertEqual(len(summary["written"]), messages)
            print("default receive queue: %d messages one way, %d drops" % (
                messages, summary["listener"]["socket_drops"]), file=sys.stderr)

    def test_three_hundred_messages_to_it_come_back_intact(self):
        # Echoed, so the far end's queue also takes our acknowledgements of
        # the echo, and a tail of our datagrams dropped there can only be
        # found by a probe or the time-out.
        summary = transfer(PEER, 0.0, MESSAGES, MAX_SIZE, seed=43, direct=True, listener_flags=["--default-buffer"])
        self.assertTrue(summary["ok"], summary)
        self.assertEqual(summary["mismatches"], 0, summary)
        self.assertEqual(summary["echoed_digests"], summary["written"])
        print("default receive queue: 300 messages in %.2f s, %d time-outs, %d drops" % (
            summary["time_s"], summary["backoffs"], summary["listener"]["socket_drops"]), file=sys.stderr)


class LatencyTest(unittest.TestCase):
    # About 10 MB one way: past slow start at 2 ms each way (not paced) and
    # at 20 ms (paced over the round trip).
    MESSAGES, MAX_SIZE = 100, 200000

    def test_a_far_end_on_the_default_queue_gets_every_message_intact_at_2_and_20_ms_each_way(self):
        for latency, seed in ((0.002, 71), (0.020, 72)):
            run = over_latency(PEER, latency, self.MESSAGES, self.MAX_SIZE, seed)
            self.assertTrue(run["ok"], run)
            self.assertEqual(len(run["written"]), self.MESSAGES)
            self.assertEqual(run["echoed_digests"], run["written"])
            print("%d ms each way %.2f s, %d drops, %d window cuts" % (
                latency * 1000, run["transfer_s"], run["listener"]["socket_drops"], run["window_cuts"]),
                  file=sys.stderr)


if __name__ == "__main__":
    PEER = sys.argv.pop(1)
    unittest.main()
