#!/usr/bin/env python3
"""Our sender beside others through one shared link (shared_link.py: 4 MB/s,
a drop-tail queue of 64 datagrams, 20 ms each way), the flows started
together, each into one of our receivers: beside a sender with RFC 5681's
window, and beside itself, every flow gets through, our writers' messages
all acknowledged and the RFC 5681 sender's all received by ours.

What share of the link each flow takes, and how many of its datagrams the
link drops, depend here on how the machine shares its processors among the
relay, the senders and the receivers, all on it at once (a Python sender
waiting for a processor sends nothing meanwhile). The tests in virtual time
(SimulatedSharedLinkTest.cpp) bound the shares and drops of the same link,
and scripts/bench-rtmfp prints these runs' shares beside their aims.

Usage: shared_link_test.py <path of rtmfp-peer> [unittest arguments]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shared_link import OURS, RFC5681, share  # noqa: E402

PEER = None
# About 5 MB a flow.
MESSAGES = 50
# Beside sixteen busy loops a flow of 10 MB took minutes: the link, the
# Python sender and the receivers all wait for processors.
TIMEOUT = 600


def describe(results):
    return "; ".join("%s share %.2f, %d dropped, window cuts %s, time-outs %s" % (
        r["kind"], r["share"], r["dropped"], r["window_cuts"], r["timeouts"]) for r in results)


class SharedLinkTest(unittest.TestCase):
    def assert_all_get_through(self, kinds):
        results = share(PEER, kinds, messages=MESSAGES, timeout=TIMEOUT, until_all=True)
        print("%s: %s" % (" beside ".join(kinds), describe(results)), file=sys.stderr)
        for r in results:
            # figures() refused a writer whose summary was not ok.
            self.assertIsNotNone(r["time_s"], r)
            self.assertGreater(r["carried"], 0, r)
            if r["kind"] == RFC5681:
                self.assertTrue(r["received"] and r["received"]["ok"], r)
                self.assertEqual(r["received"]["received"], MESSAGES, r)

    def test_ours_and_an_rfc5681_sender_both_get_through(self):
        self.assert_all_get_through([OURS, RFC5681])

    def test_two_of_ours_both_get_through(self):
        self.assert_all_get_through([OURS, OURS])


if __name__ == "__main__":
    PEER = sys.argv.pop(1)
    unittest.main()
