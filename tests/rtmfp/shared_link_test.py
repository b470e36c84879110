#!/usr/bin/env python3
"""Our sender beside others through one shared link (shared_link.py: 4 MB/s,
a drop-tail queue of 64 datagrams, 20 ms each way), the flows started
together, each into one of our receivers:

- beside a sender with RFC 5681's window (TCP's congestion control, the
  most a sender sharing a network may take), ours carries 0.4-0.6 of what
  the link carried while both were busy (0.46-0.58 on an idle machine,
  0.37-0.57 beside ten busy loops on eight processors), and the link drops
  at most three times as many of our datagrams as of that sender's (6-32 of
  ours against 107-183 of its);
- two of ours each carry 0.4-0.6 of it.

Each flow is about 30 MB; the comparison ends when the first is done. Two
senders with RFC 5681's window split the link 0.47-0.53 this way on a
machine loaded to 22-25 (the bench's control row); with half as much, as
unevenly as 0.34/0.66: flows that start unevenly even out only over many
round trips. And a loaded machine slows one process more than another: a
comparison that misses its bounds runs again, up to three times, so a
sender that takes more than its share fails all of them.

Usage: shared_link_test.py <path of rtmfp-peer> [unittest arguments]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shared_link import OURS, RATE, RFC5681, share  # noqa: E402

PEER = None
FAIR = (0.4, 0.6)
# The most of our datagrams the link may drop for each of the RFC 5681
# sender's, and a few more: two flows that lose a handful each would
# otherwise be judged by noise.
DROP_RATIO, FEW_DROPS = 3, 10
# The least part of its rate the link must carry while both flows are busy:
# less, and the relay did not keep up (or neither flow filled the link), so
# the shares say nothing.
FULL = 0.9
ATTEMPTS = 3


def describe(results):
    return "; ".join("%s share %.2f, %d dropped (%d while both were busy), window cuts %s, time-outs %s" % (
        r["kind"], r["share"], r["dropped"], r["dropped_busy"], r["window_cuts"], r["timeouts"]) for r in results)


def shortfall(results, drops_checked):
    """What is wrong with one comparison, or None."""
    busy = results[0]["busy_s"]
    if busy < 3:
        return "both flows were busy only %d whole seconds" % busy
    carried = sum(r["busy_bytes"] for r in results)
    if carried < FULL * RATE * busy:
        return "the link carried %.2f MB/s while both were busy" % (carried / busy / 1e6)
    low, high = FAIR
    for r in results:
        if r["kind"] == OURS and not low <= r["share"] <= high:
            return "%s carried %.2f of the link" % (r["kind"], r["share"])
    if drops_checked:
        ours = sum(r["dropped_busy"] for r in results if r["kind"] == OURS)
        theirs = sum(r["dropped_busy"] for r in results if r["kind"] == RFC5681)
        if ours > DROP_RATIO * theirs + FEW_DROPS:
            return "the link dropped %d of ours and %d of the RFC 5681 sender's" % (ours, theirs)
    return None


class SharedLinkTest(unittest.TestCase):
    def assert_shared_fairly(self, kinds, drops_checked=False):
        for attempt in range(ATTEMPTS):
            results = share(PEER, kinds)
            print("%s: %s" % (" beside ".join(kinds), describe(results)), file=sys.stderr)
            wrong = shortfall(results, drops_checked)
            if wrong is None:
                return
        self.fail("%s (%s)" % (wrong, describe(results)))

    def test_ours_beside_an_rfc5681_sender_takes_its_half_and_loses_little_more(self):
        self.assert_shared_fairly([OURS, RFC5681], drops_checked=True)

    def test_two_of_ours_split_the_link(self):
        self.assert_shared_fairly([OURS, OURS])


if __name__ == "__main__":
    PEER = sys.argv.pop(1)
    unittest.main()
