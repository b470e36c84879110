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

SharedLink carries several sessions, each between its own client and server
as UdpRelay does, through one link: each way a drop-tail queue drained at a
fixed rate, then a fixed latency. It counts what it carries and drops of
each session, in total and second by second, so flows started together can
be compared while both are busy.
"""
import collections
import heapq
import itertools
import random
import select
import socket
import struct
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


# Linux's SO_TIMESTAMPNS (the socket module leaves it out): each datagram read
# carries the time the kernel took it in, as a struct timespec.
SO_TIMESTAMPNS = 35
TIMESPEC = struct.Struct("@qq")


class Lane:
    """One way of a link: a drop-tail queue of at most `queue` datagrams (the
    one going out included) drained at `rate` bytes a second, then `latency`
    seconds on the way. A datagram's times follow from when it came alone,
    so a relay late to read it still queues and drops it as the link would."""

    def __init__(self, rate, queue, latency):
        self.rate, self.queue, self.latency = rate, queue, latency
        # When each datagram in the queue will have left it, oldest first.
        self.leaving = collections.deque()
        self.free_at = 0.0
        # (due, socket, datagram, address) in the order they are due.
        self.on_the_way = collections.deque()

    def offer(self, came, sock, datagram, to):
        """Takes a datagram that came at `came`; False when the queue is full."""
        while self.leaving and self.leaving[0] <= came:
            self.leaving.popleft()
        if len(self.leaving) >= self.queue:
            return False
        self.free_at = max(came, self.free_at) + len(datagram) / self.rate
        self.leaving.append(self.free_at)
        self.on_the_way.append((self.free_at + self.latency, sock, datagram, to))
        return True

    def next_due(self):
        return self.on_the_way[0][0] if self.on_the_way else None

    def release_due(self, now):
        while self.on_the_way and self.on_the_way[0][0] <= now:
            _, sock, datagram, to = self.on_the_way.popleft()
            try:
                sock.sendto(datagram, to)
            except OSError:
                pass


class Tally:
    """What a link carried and dropped of one session one way: in total, and
    for each second since the link started (a row of bytes, datagrams and
    drops)."""

    def __init__(self):
        self.bytes = self.carried = self.dropped = 0
        self.seconds = []

    def count(self, second, size, passed):
        while len(self.seconds) <= second:
            self.seconds.append([0, 0, 0])
        row = self.seconds[second]
        if passed:
            self.bytes += size
            self.carried += 1
            row[0] += size
            row[1] += 1
        else:
            self.dropped += 1
            row[2] += 1

    def figures(self):
        return {"bytes": self.bytes, "carried": self.carried, "dropped": self.dropped, "seconds": self.seconds}


class LinkSession:
    """One session through a SharedLink: its client sends to client_address(),
    its server is told to answer to server_address(). `data` and `acks` tally
    the way its data goes and the way back."""

    def __init__(self, server, data_to_server, host):
        self.server = server
        self.data_to_server = data_to_server
        self.client = None
        self.client_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.server_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for s in (self.client_side, self.server_side):
            s.bind((host, 0))
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
            s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.data, self.acks = Tally(), Tally()

    def client_address(self):
        return self.client_side.getsockname()

    def server_address(self):
        return self.server_side.getsockname()

    def sockets(self):
        return self.client_side, self.server_side

    def close(self):
        self.client_side.close()
        self.server_side.close()


class SharedLink:
    """Sessions through one link of `rate` bytes a second each way (datagram
    payloads counted), a drop-tail queue of `queue` datagrams each way and
    `latency` seconds each way. The link's ways are named by the data: each
    session says which of its ends receives its data, and the data of every
    session share one queue, their acknowledgements the other."""

    # The most datagrams read from one socket at a wake-up: reading them
    # takes under a millisecond, so the releases due meanwhile stay on time.
    BATCH = 64

    def __init__(self, rate, queue, latency, host="127.0.0.1"):
        self.host = host
        self.data_lane = Lane(rate, queue, latency)
        self.ack_lane = Lane(rate, queue, latency)
        self.sessions = []
        self.by_socket = {}
        self.started = None
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)

    def add(self, server, data_to_server=True):
        """A session whose server listens at `server`; data_to_server: its
        data go from the client to the server, else back."""
        session = LinkSession(server, data_to_server, self.host)
        for sock in session.sockets():
            self.by_socket[sock] = session
        self.sessions.append(session)
        return session

    def start(self):
        self.started = time.time()
        self.thread.start()
        return self

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=5)
        for session in self.sessions:
            session.close()

    def run(self):
        while not self.stopping:
            now = time.time()
            due = [d for d in (self.data_lane.next_due(), self.ack_lane.next_due()) if d is not None]
            wait = max(0.0, min(due) - now) if due else 0.05
            ready, _, _ = select.select(list(self.by_socket), [], [], min(wait, 0.05))
            self.take(self.read(ready))
            now = time.time()
            self.data_lane.release_due(now)
            self.ack_lane.release_due(now)

    def read(self, ready):
        """What waits on the ready sockets, up to a batch each, as (time it
        came, socket, datagram, source)."""
        came = []
        for sock in ready:
            for _ in range(self.BATCH):
                try:
                    datagram, ancillary, _, source = sock.recvmsg(4096, socket.CMSG_SPACE(TIMESPEC.size),
                                                                  socket.MSG_DONTWAIT)
                except OSError:
                    break
                at = time.time()
                for level, kind, data in ancillary:
                    if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                        seconds, nanoseconds = TIMESPEC.unpack(data[:TIMESPEC.size])
                        at = seconds + nanoseconds / 1e9
                came.append((at, sock, datagram, source))
        # Sessions read one after another; the link takes them as they came.
        came.sort(key=lambda c: c[0])
        return came

    def take(self, came):
        for at, sock, datagram, source in came:
            session = self.by_socket[sock]
            if sock is session.client_side:
                session.client = source
                out, to, toward_server = session.server_side, session.server, True
            elif session.client is not None:
                out, to, toward_server = session.client_side, session.client, False
            else:
                continue
            is_data = toward_server == session.data_to_server
            lane, tally = (self.data_lane, session.data) if is_data else (self.ack_lane, session.acks)
            passed = lane.offer(at, out, datagram, to)
            tally.count(max(0, int(at - self.started)), len(datagram), passed)
