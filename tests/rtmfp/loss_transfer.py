"""One RTMFP flow between two rtmfp-peer processes through the loss relay of
udp_relay.py: a listener echoing, a client writing messages of random size
and checking every echo against what it wrote, in order. Shared by the loss
test and scripts/bench-rtmfp.

transfer() returns the client's summary with the relay's counts added
("relay"), the listener's own figures ("listener"), and the size and SHA-256
of every message the client wrote and the listener echoed, in order
("written", "echoed_digests").
"""
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from rendezvous_process import Rendezvous  # noqa: E402
from udp_relay import UdpRelay  # noqa: E402


def read_lines(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]


def wait_for_line(path, event, timeout):
    give_up = time.monotonic() + timeout
    while time.monotonic() < give_up:
        found = next((l for l in read_lines(path) if l["event"] == event), None)
        if found:
            return found
        time.sleep(0.02)
    raise AssertionError("timed out waiting for %s in %s" % (event, path))


def digests(lines):
    return [(l["size"], l["sha256"]) for l in lines if l["event"] == "message"]


def transfer(peer, loss, messages=300, max_size=30000, seed=1, delay=0.10, duplicate=0.01, timeout=300,
             direct=False, listener_flags=(), one_way=False, latency=0.0):
    """Moves `messages` messages of 1 to `max_size` bytes through a relay that
    drops `loss` of the datagrams each way, holds back `delay` of them 30 to
    100 ms and sends `duplicate` of them twice. Without loss the relay is
    UdpRelay.holding_back(). direct: no relay, the peers reach each other
    on loopback. listener_flags: more of rtmfp-peer's options for the
    listener. one_way: the listener takes the messages without echoing
    them, and the client is done once all are acknowledged. latency: a relay
    that only holds every datagram that many seconds each way."""
    way = ["--one-way"] if one_way else []
    work = tempfile.mkdtemp(prefix="rtmfp-loss-")
    rendezvous = Rendezvous()
    relay = None
    listener = None
    try:
        listener_out = os.path.join(work, "listener.out")
        with open(listener_out, "w") as out:
            listener = subprocess.Popen([peer, "listen", "--url", rendezvous.url, "--echo"] + way + list(listener_flags),
                                        stdout=out,
                                        stderr=subprocess.DEVNULL,
                                        env=dict(os.environ, RTMFP_PEER_LOG=os.path.join(work, "listener.log")))
        hello = wait_for_line(listener_out, "connected", 60)
        server = ("127.0.0.1", hello["local_port"])
        if direct:
            pass
        elif latency:
            relay = UdpRelay.delaying(server, latency, seed=seed)
        elif loss:
            relay = UdpRelay(server, drop=loss, delay=delay, duplicate=duplicate, seed=seed, outage_at=None)
        else:
            relay = UdpRelay.holding_back(server, seed=seed, delay=delay, duplicate=duplicate)
        if relay is not None:
            relay.start()
            rendezvous.command("relay %s 127.0.0.1:%d 127.0.0.1:%d" % (
                hello["peer_id"], relay.client_address()[1], relay.server_address()[1]))
        client = subprocess.run([peer, "connect-peer", "--url", rendezvous.url, "--peer-id", hello["peer_id"],
                                 "--messages", str(messages), "--max-size", str(max_size), "--seed", str(seed),
                                 "--timeout", str(timeout), "--digests"] + way,
                                capture_output=True, text=True, timeout=timeout + 60,
                                env=dict(os.environ, RTMFP_PEER_LOG=os.path.join(work, "client.log")))
        lines = [json.loads(l) for l in client.stdout.splitlines() if l.startswith("{")]
        summary = next((l for l in lines if l["event"] == "summary"), None)
        if summary is None:
            raise AssertionError("the client gave no summary: %s %s" % (client.stdout[-2000:], client.stderr[-2000:]))
        listener.terminate()
        listener.wait(timeout=15)
        listened = read_lines(listener_out)
        summary["listener"] = next((l for l in listened if l["event"] == "stopped"), {})
        summary["relay"] = dict(relay.counts) if relay is not None else {}
        summary["written"] = digests(lines)
        summary["echoed_digests"] = digests(listened)
        summary["naks"] += summary["listener"].get("naks", 0)
        summary["resends"] += summary["listener"].get("resends", 0)
        summary["window_cuts"] += summary["listener"].get("window_cuts", 0)
        return summary
    finally:
        if listener is not None and listener.poll() is None:
            listener.kill()
            listener.wait(timeout=15)
        if relay is not None:
            relay.stop()
        rendezvous.close()


def to_default_buffer(peer, messages, max_size, seed):
    """One way, directly, to a listener whose socket keeps the system's
    default receive queue; the listener's "socket_drops" are the datagrams
    the kernel dropped there."""
    return transfer(peer, 0.0, messages, max_size, seed=seed, direct=True, listener_flags=["--default-buffer"],
                    one_way=True)


def default_buffer_figures(peer, seed=51):
    """Drops per 10 MB at such a listener (100 messages of up to 200 KB,
    about 10 MB), and the time and retransmission time-outs of 300 messages
    of up to 30,000 bytes to it."""
    bulk = to_default_buffer(peer, 100, 200000, seed)
    short = to_default_buffer(peer, 300, 30000, seed + 1)
    if not bulk["ok"] or not short["ok"]:
        raise AssertionError("a transfer to the default receive queue failed: %s %s" % (bulk, short))
    return {"drops_per_10_mb": bulk["listener"]["socket_drops"] * 10e6 / bulk["bytes"], "time_s": short["time_s"],
            "timeouts": short["backoffs"], "drops_300": short["listener"]["socket_drops"]}


def over_latency(peer, latency, messages, max_size, seed):
    """One way through a relay that holds every datagram `latency` seconds
    each way and loses nothing, to a listener whose socket keeps the system's
    default receive queue."""
    return transfer(peer, 0.0, messages, max_size, seed=seed, listener_flags=["--default-buffer"], one_way=True,
                    latency=latency)
