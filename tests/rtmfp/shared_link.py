"""Flows started together through one shared link (udp_relay.SharedLink),
each into one of our receivers. Shared by the shared-link test and
scripts/bench-rtmfp.

A flow is "ours" (rtmfp-peer connect-peer writing one way to an rtmfp-peer
listener) or "rfc5681" (the rendezvous's RFC 7016 sender with RFC 5681's
window, rfc_flows.py, to an rtmfp-peer receiver). share() returns for each
flow what the link carried and dropped of its data, and each one's share of
what the link carried while all were busy.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from loss_transfer import read_lines, wait_for_line  # noqa: E402
from rendezvous_process import Rendezvous, wait_for  # noqa: E402
from udp_relay import SharedLink  # noqa: E402

OURS, RFC5681 = "ours", "rfc5681"
# The link of the comparison: 4 MB/s, a queue of 64 datagrams, 20 ms each way.
RATE, QUEUE, LATENCY = 4e6, 64, 0.020


class Run:
    """The processes of one comparison, and where they write."""

    def __init__(self, peer):
        self.peer = peer
        self.work = tempfile.mkdtemp(prefix="rtmfp-shared-")
        self.processes = []

    def start(self, name, args):
        out = os.path.join(self.work, name + ".out")
        with open(out, "w") as f:
            process = subprocess.Popen([self.peer] + args, stdout=f, stderr=subprocess.DEVNULL,
                                       env=dict(os.environ, RTMFP_PEER_LOG=os.path.join(self.work, name + ".log")))
        self.processes.append(process)
        return process, out

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait(timeout=15)


class OurFlow:
    """Our sender to our listener, through a session of the link."""

    def __init__(self, run, rendezvous, link, index, messages, max_size, timeout):
        self.run, self.rendezvous, self.index = run, rendezvous, index
        self.args = ["--messages", str(messages), "--max-size", str(max_size), "--seed", str(60 + index),
                     "--timeout", str(timeout), "--one-way"]
        listener, out = run.start("listener%d" % index, ["listen", "--url", rendezvous.url, "--echo", "--one-way"])
        hello = wait_for_line(out, "connected", 60)
        self.session = link.add(("127.0.0.1", hello["local_port"]), data_to_server=True)
        rendezvous.command("relay %s 127.0.0.1:%d 127.0.0.1:%d" % (
            hello["peer_id"], self.session.client_address()[1], self.session.server_address()[1]))
        self.peer_id = hello["peer_id"]

    def go(self):
        self.writer = self.run.start("writer%d" % self.index, ["connect-peer", "--url", self.rendezvous.url,
                                                               "--peer-id", self.peer_id] + self.args)

    def done(self):
        return self.writer[0].poll() is not None

    def figures(self):
        """Its time, window cuts and time-outs; None while it is not done."""
        if not self.done():
            return None
        summary = next((l for l in read_lines(self.writer[1]) if l["event"] == "summary"), None)
        if summary is None or not summary["ok"]:
            raise AssertionError("our flow %d failed: %s" % (self.index, summary))
        return {"time_s": summary["transfer_s"], "window_cuts": summary["window_cuts"],
                "timeouts": summary["backoffs"]}


class RfcFlow:
    """The rendezvous's RFC 5681 sender to our receiver, through a session of
    the link; the receiver reaches the rendezvous by the link."""

    def __init__(self, run, rendezvous, link, index, messages, max_size, timeout):
        self.rendezvous, self.index = rendezvous, index
        self.messages, self.max_size = messages, max_size
        self.session = link.add(("127.0.0.1", rendezvous.port), data_to_server=False)
        self.receiver = run.start("receiver%d" % index, [
            "connect", "--url", "rtmfp://127.0.0.1:%d/app" % self.session.client_address()[1], "--receive",
            str(messages), "--timeout", str(timeout)])
        # By its peer id: a busy rendezvous may name another flow's listener
        # after this receiver has started.
        peer_id = wait_for_line(self.receiver[1], "connected", 60)["peer_id"]
        peer = wait_for(lambda: next((l for l in rendezvous.lines if l.startswith("peer ") and l.split()[2] == peer_id),
                                     None), 60, "the receiver")
        self.sid = int(peer.split()[1])

    def go(self):
        self.rendezvous.command("send %d %d %d %d" % (self.sid, self.messages, self.max_size, 80 + self.index))

    def sent(self):
        return next((l for l in self.rendezvous.lines if l.startswith("sent %d " % self.sid)), None)

    def done(self):
        return self.sent() is not None

    def figures(self):
        if not self.done():
            return None
        sent = self.sent().split()
        return {"time_s": float(sent[2]), "window_cuts": int(sent[6]), "timeouts": int(sent[4])}

    def received(self, timeout=60):
        """The receiver's summary once it has taken every message and left."""
        process, out = self.receiver
        process.wait(timeout=timeout)
        return next((l for l in read_lines(out) if l["event"] == "summary"), None)


def busy_seconds(tallies, least_bytes):
    """The whole seconds of the link in which every flow was sending: from
    the second after the last flow's first to the second before the first
    flow's last, where a flow's seconds are those it carried at least
    least_bytes in (a handshake or a probe is not sending)."""
    sending = [[i for i, row in enumerate(t["seconds"]) if row[0] >= least_bytes] for t in tallies]
    if not all(sending):
        return range(0)
    return range(max(s[0] for s in sending) + 1, min(s[-1] for s in sending))


def share(peer, kinds, messages=300, max_size=200000, rate=RATE, queue=QUEUE, latency=LATENCY, timeout=120,
          until_all=False):
    """Starts one flow of each kind in kinds together through one link, each
    `messages` messages of 1 to `max_size` bytes, and ends them all once one
    is done (until_all: once all are, and what the RFC 5681 senders' receivers
    summed up is their "received"). For each flow: its kind, its time, window cuts and time-outs
    (None for those that were not done), its share of the bytes the link
    carried while all flows were busy, the datagrams of its data the link
    dropped in all ("dropped") and up to the end of those seconds
    ("dropped_busy"), how many those seconds were ("busy_s") and the bytes
    it carried in them ("busy_bytes"), and the link's tallies."""
    run = Run(peer)
    rendezvous = Rendezvous()
    link = SharedLink(rate, queue, latency).start()
    try:
        rendezvous.command("data lines off")
        rendezvous.command("senders rfc5681")
        # The socket of a busy Python sender must not drop our receivers'
        # acknowledgements.
        rendezvous.command("rcvbuf 4194304")
        flows = []
        for index, kind in enumerate(kinds):
            flow = OurFlow if kind == OURS else RfcFlow
            flows.append(flow(run, rendezvous, link, index, messages, max_size, timeout))
        for flow in flows:
            flow.go()
        # Once one is done the link is no longer shared.
        wait_for(lambda: (all if until_all else any)(flow.done() for flow in flows), timeout, "the flows to finish")
        results = [flow.figures() or {"time_s": None, "window_cuts": None, "timeouts": None} for flow in flows]
        if until_all:
            for flow, result in zip(flows, results):
                if isinstance(flow, RfcFlow):
                    result["received"] = flow.received(timeout)
    finally:
        link.stop()
        run.stop()
        rendezvous.close()
    tallies = [flow.session.data.figures() for flow in flows]
    # A flow's second counts as sending from a twentieth of the link on.
    busy = busy_seconds(tallies, rate / 20)
    carried = [sum(t["seconds"][s][0] for s in busy) for t in tallies]
    for kind, result, tally, bytes_busy in zip(kinds, results, tallies, carried):
        result.update(kind=kind, share=bytes_busy / max(1, sum(carried)), dropped=tally["dropped"],
                      dropped_busy=sum(row[2] for row in tally["seconds"][:busy.stop]), carried=tally["carried"],
                      busy_s=len(busy), busy_bytes=bytes_busy, tally=tally)
    return results


if __name__ == "__main__":
    for result in share(sys.argv[1], sys.argv[2:]):
        result.pop("tally")
        print(json.dumps(result))
