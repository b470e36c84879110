#!/usr/bin/env python3
"""Our stack against far ends written from RFC 7016 (rfc_flows.py, inside the
rendezvous of the tests, which speaks the RFC 7425 profile), through a relay
that loses nothing but holds back 10 % of the datagrams 30-100 ms
(UdpRelay.holding_back), against the same relay passing everything at once
(UdpRelay.passing: a relay in Python costs time of its own, up to three
quarters of a run on a loaded machine, which is no fault of either end):

- our sender, to a receiver that acknowledges every packet at once with its
  gaps, takes at most 3 times as long through the holding relay, and a late
  datagram is not taken for a loss: a handful of window cuts for losses at
  most (a queue in the busy Python far end may cut it too). The far end
  echoes each message on a flow that sends again what our acknowledgements
  show missing, as our sender does: an echo that only waited for its held
  fragments would time the relay, not our sender;
- a sender that counts a fragment lost only after three acknowledgements of
  later fragments takes at most 3 times as long through the holding relay
  to our receiver, which must acknowledge what comes out of order at once,
  and at 10 % loss at most three times its time without loss, plus two
  seconds, every message received intact and in order. Both hold for a
  sender that reads the bitmap of a Bitmap Acknowledgement and for one that
  reads only its cumulative acknowledgement, as many deployed senders do:
  our receiver acknowledges in the form both read;
- a receiver that advertises a small buffer and reads slowly never holds
  more than its buffer.

Each side is timed by its quickest of up to eight runs, taken in turn, so
both meet the machine of the same minutes.

Usage: rfc_far_end_test.py <path of rtmfp-peer> [unittest arguments]
"""
import functools
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from rendezvous_process import Rendezvous, wait_for  # noqa: E402
from udp_relay import UdpRelay  # noqa: E402

PEER = None
MESSAGES, MAX_SIZE = 300, 30000
# The most window cuts for losses a run through the holding relay may make: a
# late datagram taken for lost cut the window 256 times in such a run. Before
# the path has shown how late it holds datagrams (the first few round trips)
# a held one can still cut it: 0 to 7 cuts measured on a machine loaded by
# parallel builds, most of them at the start; 10 once beside sixteen busy
# loops, where a run of 300 messages took 70 s. One run of those through the
# holding relay must keep to it.
HANDFUL = 8
# The most time-outs of a sender through the holding relay to our receiver.
# The last fragments of a flow have none after them to show them missing:
# held back, and their acknowledgement too, they can only wait for a
# time-out (seen once in some fifty runs under load); one run of those through
# the holding relay must keep to it. A receiver slow to
# answer a gap shows in the times instead: every datagram held back would
# stall the sender.
TAIL_TIMEOUTS = 2
# A far end in Python cannot keep up with our sender on a loaded machine: a
# socket queue of the default size would lose datagrams, and what the timings
# compare is lateness, not loss.
QUEUE = "rcvbuf 4194304"
# Through the holding relay a run may take this many times its time through
# the passing one. Through the holding relay our receiver acknowledges every
# packet while a gap is open, twice the acknowledgements it sends through the
# passing relay, and every one of them passes the Python relay and far end,
# which costs most when they wait for a processor: the quickest runs took
# at most 1.5 times on a quiet machine, 1.2-1.9 at a load average of 18-22
# on eight processors and 1.77 under the thread sanitizer, with both ends' counts
# (resends, window cuts, time-outs) those of an unloaded run. What the bound
# catches costs far more: a receiver whose acknowledgements tell a sender
# nothing beyond a gap made it wait for every held datagram, 14 s where it
# took under 1 s, and a sender that takes late datagrams for lost cuts its
# window at each (HANDFUL counts those cuts whatever the time).
LATE_RATIO = 3.0


SEEDS = ((1, 2), (3, 4), (10, 11), (14, 15), (20, 21), (22, 23), (24, 25), (26, 27))
# The senders on the far end: one that reads the bitmap of a Bitmap
# Acknowledgement, and one that reads only its cumulative acknowledgement.
SENDERS = (("reading bitmaps", []), ("deployed", ["senders deployed"]))
# A relay that drops 10 % of the datagrams each way, besides holding back
# and duplicating as the holding relay does.
losing = functools.partial(UdpRelay, drop=0.10, outage_at=None)


class FarEnd:
    """The rendezvous as the far end, reached directly or through a relay
    that only holds back."""

    def __init__(self, relay, seed, commands):
        self.rendezvous = Rendezvous()
        for command in ["data lines off"] + commands:
            self.rendezvous.command(command)
        self.relay = None
        port = self.rendezvous.port
        if relay:
            self.relay = relay(("127.0.0.1", port), seed=seed).start()
            port = self.relay.client_address()[1]
        self.url = "rtmfp://127.0.0.1:%d/app" % port
        self.directory = tempfile.mkdtemp(prefix="rtmfp-far-end-")

    def peer(self, *args):
        out = open(os.path.join(self.directory, "peer.out"), "w")
        env = dict(os.environ, RTMFP_PEER_LOG=os.path.join(self.directory, "peer.log"))
        return subprocess.Popen([PEER, "connect", "--url", self.url, "--timeout", "300"] + list(args), stdout=out,
                                stderr=subprocess.STDOUT, env=env)

    def summary(self, process):
        process.wait(timeout=360)
        with open(os.path.join(self.directory, "peer.out")) as f:
            lines = [json.loads(l) for l in f if l.startswith("{")]
        summary = next(l for l in lines if l["event"] == "summary")
        summary["digests"] = [l["sha256"] for l in lines if l["event"] == "message"]
        return summary

    def line(self, prefix, timeout=330):
        return wait_for(lambda: next((l for l in self.rendezvous.lines if l.startswith(prefix)), None), timeout,
                        repr(prefix))

    def close(self):
        if self.relay:
            self.relay.stop()
        self.rendezvous.close()


class RfcFarEndTest(unittest.TestCase):
    def our_sender(self, relay, seed):
        far = FarEnd(relay, seed, [QUEUE, "timestamps on", "echo resending"])
        try:
            summary = far.summary(far.peer("--messages", str(MESSAGES), "--max-size", str(MAX_SIZE),
                                           "--seed", str(seed)))
        finally:
            far.close()
        self.assertTrue(summary["ok"], summary)
        self.assertEqual(summary["mismatches"], 0, summary)
        return summary

    def our_receiver(self, relay, seed, sender_commands=()):
        far = FarEnd(relay, seed, [QUEUE, "timestamps on"] + list(sender_commands))
        try:
            process = far.peer("--receive", str(MESSAGES), "--digests")
            sid = int(far.line("peer ").split()[1])
            far.rendezvous.command("send %d %d %d %d" % (sid, MESSAGES, MAX_SIZE, seed))
            sent = far.line("sent %d " % sid).split()
            summary = far.summary(process)
        finally:
            far.close()
        self.assertTrue(summary["ok"], summary)
        self.assertEqual(summary["received"], MESSAGES, summary)
        # Every message intact and in order: the far end's digest is that of
        # the messages' digests in the order it sent them.
        received = hashlib.sha256(b"".join(bytes.fromhex(d) for d in summary["digests"])).hexdigest()
        self.assertEqual(received, sent[5])
        return {"time_s": float(sent[2]), "resends": int(sent[3]), "timeouts": int(sent[4])}

    def assert_late_costs_little(self, run, seeds, what, kept=lambda late: True):
        """Runs through the passing and the holding relay in turn until the
        quickest run through the holding relay took at most LATE_RATIO
        times the quickest through the passing one and one of them kept()
        its counts, or the seeds run out. A machine that stalls the Python
        relay or far end for longer than the path held datagrams back makes
        a late one look lost now and then, as it makes a run slow; a stack
        that takes late datagrams for lost does so in every run."""
        passing_best = late_best = None
        lates = []
        for passing_seed, holding_seed in seeds:
            passing = run(UdpRelay.passing, passing_seed)
            late = run(UdpRelay.holding_back, holding_seed)
            lates.append(late)
            print("%s: through the passing relay %.2f s, through the holding relay %.2f s (%s)" % (
                what, passing["time_s"], late["time_s"], late), file=sys.stderr)
            passing_best = min(passing_best or passing["time_s"], passing["time_s"])
            late_best = min(late_best or late["time_s"], late["time_s"])
            if late_best <= LATE_RATIO * passing_best and any(kept(late) for late in lates):
                break
        self.assertLessEqual(late_best, LATE_RATIO * passing_best, (passing_best, lates))
        self.assertTrue(any(kept(late) for late in lates), lates)

    def test_our_sender_takes_late_datagrams_for_late_not_for_lost(self):
        self.assert_late_costs_little(self.our_sender, SEEDS, "our sender",
                                      kept=lambda late: late["window_cuts"] - late["queue_cuts"] <= HANDFUL)

    def test_our_receiver_acknowledges_what_comes_out_of_order_at_once(self):
        # A sender that hears of every gap at once takes a held datagram for
        # lost after three acknowledgements and sends it again: it waits for
        # its time-out only at the end of the flow. A sender that learns
        # nothing of what came beyond a gap waits for every held datagram.
        for name, commands in SENDERS:
            with self.subTest(sender=name):
                run = functools.partial(self.our_receiver, sender_commands=commands)
                self.assert_late_costs_little(run, tuple((a + 4, b + 4) for a, b in SEEDS),
                                              "RFC sender (%s) to our receiver" % name,
                                              kept=lambda late: late["timeouts"] <= TAIL_TIMEOUTS)

    def test_our_receiver_at_ten_percent_loss_costs_at_most_three_times_the_clean_time_plus_two_seconds(self):
        # A second pair of runs may pass where a loaded machine slowed the
        # first, as in loss_transfer_test.py; a sender that stalls on every
        # loss fails both.
        for name, commands in SENDERS:
            with self.subTest(sender=name):
                for clean_seed, lossy_seed in ((31, 32), (33, 34)):
                    clean = self.our_receiver(UdpRelay.holding_back, clean_seed, commands)
                    lossy = self.our_receiver(losing, lossy_seed, commands)
                    print("RFC sender (%s) to our receiver: without loss %.2f s, at 10 %% loss %.2f s (%s)" % (
                        name, clean["time_s"], lossy["time_s"], lossy), file=sys.stderr)
                    if lossy["time_s"] <= 3 * clean["time_s"] + 2:
                        break
                self.assertLessEqual(lossy["time_s"], 3 * clean["time_s"] + 2, (clean, lossy))

    def test_a_slow_reader_with_a_small_buffer_never_holds_more_than_it(self):
        blocks = 32
        far = FarEnd(None, 9, ["buffer %d 20" % blocks, "echo on"])
        try:
            summary = far.summary(far.peer("--messages", "40", "--max-size", "20000", "--seed", "9"))
            far.rendezvous.command("held")
            held, buffer_bytes = map(int, far.line("held ", 30).split()[1:])
        finally:
            far.close()
        self.assertTrue(summary["ok"], summary)
        self.assertEqual(buffer_bytes, blocks * 1024)
        self.assertLessEqual(held, buffer_bytes)
        # The buffer did fill: the reader was slow enough to matter.
        self.assertGreater(held, buffer_bytes // 2)


if __name__ == "__main__":
    PEER = sys.argv.pop(1)
    unittest.main()
