"""A UDP relay between one client and one server on loopback that loses,
delays and duplicates datagrams, for trying a protocol under bad conditions.

The client sends to the relay's client side; the relay passes each datagram
on from its server side to the server, and what the server sends back to the
server side goes out from the client side to the last client seen. Each
datagram, in either direction, is dropped with probability `drop`, else held
back 30 to 100 ms with probability `delay`, and sent twice with probability
`duplicate`. The random source is seeded, so a run can be repeated. Once
`outage_at` datagrams have come through, everything is dropped for
`outage_s` seconds, long enough that the ends must time out. With
`latency` (seconds), every datagram that passes is held that long first, as
a path with a round trip of twice that would, in the order it came.

UdpRelay.holding_back() makes one that loses nothing: it only holds back 10 %
of the datagrams 30-100 ms (and sends 1 % twice), so what comes late must
not be taken for lost. UdpRelay.passing() passes everything at once.
UdpRelay.delaying() only adds the latency.
"""
import heapq
import itertools
import random
import select
import socket
import threading
import time


class UdpRelay:
    # The most datagrams passed from one side before the other side and the
    # held ones have their turn: about a window's worth.
    BATCH = 64

    def __init__(self, server, drop=0.10, delay=0.10, duplicate=0.01, seed=7, host="127.0.0.1",
                 outage_at=3000, outage_s=1.5, latency=0.0):
        self.server = server
        self.drop, self.delay, self.duplicate = drop, delay, duplicate
        self.latency = latency
        # Orders datagrams due at the same moment as they came.
        self.arrivals = itertools.count()
        self.random = random.Random(seed)
        self.client_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.client_side.bind((host, 0))
        self.server_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.server_side.bind((host, 0))
        for s in (self.client_side, self.server_side):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.client = None
        self.seen = 0
        self.outage_at, self.outage_s = outage_at, outage_s
        self.outage_ends = None
        self.held = []
        self.counts = {"passed": 0, "dropped": 0, "delayed": 0, "duplicated": 0, "outage": 0}
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)

    @classmethod
    def holding_back(cls, server, seed=7, delay=0.10, duplicate=0.01):
        return cls(server, drop=0.0, delay=delay, duplicate=duplicate, seed=seed, outage_at=None)

    @classmethod
    def delaying(cls, server, latency, seed=7):
        """Loses, holds back and duplicates nothing; every datagram takes
        `latency` seconds each way."""
        return cls(server, drop=0.0, delay=0.0, duplicate=0.0, seed=seed, outage_at=None, latency=latency)

    @classmethod
    def passing(cls, server, seed=7):
        """Passes every datagram on at once: what the relay itself costs."""
        return cls(server, drop=0.0, delay=0.0, duplicate=0.0, seed=seed, outage_at=None)

    def client_address(self):
        return self.client_side.getsockname()

    def server_address(self):
        return self.server_side.getsockname()

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=5)
        self.client_side.close()
        self.server_side.close()

    def impair(self, sock, datagram, to):
        self.seen += 1
        if self.seen == self.outage_at:
            self.outage_ends = time.monotonic() + self.outage_s
        if self.outage_ends is not None and time.monotonic() < self.outage_ends:
            self.counts["outage"] += 1
            return
        roll = self.random.random()
        if roll < self.drop:
            self.counts["dropped"] += 1
            return
        copies = 2 if self.random.random() < self.duplicate else 1
        if copies == 2:
            self.counts["duplicated"] += 1
        held_back = roll < self.drop + self.delay
        self.counts["delayed" if held_back else "passed"] += 1
        if not held_back and not self.latency:
            for _ in range(copies):
                sock.sendto(datagram, to)
            return
        due = time.monotonic() + self.latency
        if held_back:
            due += self.random.uniform(0.030, 0.100)
        for _ in range(copies):
            heapq.heappush(self.held, (due, next(self.arrivals), sock, datagram, to))

    def release_due(self):
        now = time.monotonic()
        while self.held and self.held[0][0] <= now:
            _, _, sock, datagram, to = heapq.heappop(self.held)
            sock.sendto(datagram, to)

    def run(self):
        while not self.stopping:
            wait = 0.05
            if self.held:
                wait = max(0.0, min(wait, self.held[0][0] - time.monotonic()))
            ready, _, _ = select.select([self.client_side, self.server_side], [], [], wait)
            for sock in ready:
                self.pass_waiting(sock)
            self.release_due()

    def pass_waiting(self, sock):
        """Passes on what waits on one side, up to a batch, so that a burst
        costs one wait and not one each (and the other side and the held
        datagrams are not kept waiting long)."""
        for _ in range(self.BATCH):
            try:
                datagram, source = sock.recvfrom(4096, socket.MSG_DONTWAIT)
            except OSError:
                return
            if sock is self.client_side:
                self.client = source
                self.impair(self.server_side, datagram, self.server)
            elif self.client is not None:
                self.impair(self.client_side, datagram, self.client)


class TcpRelay:
    """A TCP relay for one connection that holds back a share of what it
    forwards 30 to 100 ms, as UdpRelay does with datagrams; a stream keeps its
    order, so what follows a held chunk waits behind it. A stream cannot lose
    or duplicate in user space: drop and duplicate have no counterpart here."""

    def __init__(self, server, delay=0.10, seed=7, host="127.0.0.1"):
        self.server = server
        self.delay = delay
        self.random = random.Random(seed)
        self.listener = socket.socket()
        self.listener.bind((host, 0))
        self.listener.listen(1)
        self.thread = threading.Thread(target=self.run, daemon=True)

    def address(self):
        return self.listener.getsockname()

    def start(self):
        self.thread.start()
        return self

    def pump(self, source, sink):
        due = 0.0
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                now = time.monotonic()
                if self.random.random() < self.delay:
                    due = max(due, now + self.random.uniform(0.030, 0.100))
                if due > now:
                    time.sleep(due - now)
                sink.sendall(data)
        except OSError:
            pass
        finally:
            try:
                sink.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    def run(self):
        client, _ = self.listener.accept()
        upstream = socket.create_connection(self.server)
        for s in (client, upstream):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        back = threading.Thread(target=self.pump, args=(upstream, client), daemon=True)
        back.start()
        self.pump(client, upstream)
        back.join()
        client.close()
        upstream.close()

    def stop(self):
        self.listener.close()
