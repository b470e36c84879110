"""The rendezvous's RFC 7016 sender with RFC 5681's window (rfc_flows.py)
into one of our receivers or into the tests' own (rfc_receiver.py), through
a relay that delays and loses datagrams: how much our acknowledgements cost
a sender that backs off as TCP does. Used by scripts/bench-rtmfp.

receiver is "ours" (rtmfp-peer connect --receive), "every" (the tests'
receiver written from the RFC, acknowledging every packet at once) or
"paired" (the same, acknowledging every second packet, at once on a gap,
at the latest after 200 ms).
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from rendezvous_process import Rendezvous, wait_for  # noqa: E402
from udp_relay import UdpRelay  # noqa: E402

RECEIVERS = ("ours", "every", "paired")


def start_receiver(peer, receiver, port, messages, rendezvous):
    """The receiver's process and its session id at the rendezvous."""
    if receiver == "ours":
        process = subprocess.Popen([peer, "connect", "--url", "rtmfp://127.0.0.1:%d/app" % port, "--receive",
                                    str(messages), "--timeout", "200"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        line = wait_for(lambda: next((l for l in rendezvous.lines if l.startswith("peer ")), None), 30, "ours")
    else:
        process = subprocess.Popen([sys.executable, os.path.join(HERE, "rfc_receiver.py"), str(port), str(messages),
                                    receiver], stdout=subprocess.PIPE, text=True)
        peer_id = process.stdout.readline().split()[1]
        line = wait_for(lambda: next((l for l in rendezvous.lines if l.startswith("peer ") and peer_id in l), None),
                        30, "the test receiver")
    return process, int(line.split()[1])


def rfc_sender_into(peer, receiver, seed, loss=0.01, latency=0.020, messages=300, max_size=30000):
    """The sender's time, resends, time-outs and window cuts for `messages`
    messages of 1 to `max_size` bytes into that receiver through a relay
    that holds every datagram `latency` seconds each way and drops `loss`
    of them."""
    rendezvous = Rendezvous()
    relay = process = None
    try:
        for command in ("data lines off", "rcvbuf 4194304", "senders rfc5681"):
            rendezvous.command(command)
        relay = UdpRelay(("127.0.0.1", rendezvous.port), drop=loss, delay=0.0, duplicate=0.0, seed=seed,
                         outage_at=None, latency=latency).start()
        process, sid = start_receiver(peer, receiver, relay.client_address()[1], messages, rendezvous)
        rendezvous.command("send %d %d %d %d" % (sid, messages, max_size, seed))
        sent = wait_for(lambda: next((l for l in rendezvous.lines if l.startswith("sent ")), None), 300,
                        "the sender").split()
        return {"time_s": float(sent[2]), "resends": int(sent[3]), "timeouts": int(sent[4]),
                "window_cuts": int(sent[6])}
    finally:
        if process is not None:
            process.kill()
            process.wait(timeout=15)
        if relay is not None:
            relay.stop()
        rendezvous.close()
