"""The flows of RFC 7016 (section 3.6) for the test servers, written from the
RFC and independently of the stack's own code.

FlowReceiver puts a flow's fragments back in order, holds them in a receive
buffer of a given size until they are read, and builds the Range
Acknowledgement (0x51) that tells the sender what came, with every gap, and
how many 1024-byte blocks of buffer are free. The server sends it for every
packet at once, as the RFC lets a receiver do.

FlowSender sends a list of messages on one flow. It counts a fragment lost
as section 3.6.2.4 has it: only once three acknowledgements that
acknowledged new data reported later-sent fragments but not this one, never
from one gap. It keeps what it has in flight within the buffer the receiver
advertises (section 3.6.2.3) and within a fixed window of packets, and sends
everything in flight again after a retransmission time-out (at least 250 ms,
section 3.5.2.2). The fixed window stands in for the congestion control the
RFC leaves to the implementation: these tests measure how the far end
acknowledges, not how this sender backs off. A sender made with
window=Rfc5681Window() backs off as TCP does (RFC 5681), the flow that a
sender sharing a link with it must not outrun. A sender made with
reads_bitmaps=False behaves as many deployed senders do: of a Bitmap
Acknowledgement (0x50) it reads only the cumulative acknowledgement and
skips the bitmap, so it learns of nothing received beyond a gap.
"""
import bisect
import heapq
import time

from wire_reader import Reader, vlu

FRAGMENT_BYTES = 1100
# Fragment control values (RFC 7016, 2.3.11.1.2).
WHOLE, FIRST, LAST, MIDDLE = 0, 1, 2, 3


def option(kind, value):
    body = vlu(kind) + value
    return vlu(len(body)) + body


def range_ack_body(flow_id, blocks, cumulative, runs):
    """A Range Acknowledgement's body: runs are the (first, last) sequence
    numbers of each run received above cumulative, in order."""
    body = vlu(flow_id) + vlu(blocks) + vlu(cumulative)
    expected = cumulative + 1
    for first, last in runs:
        body += vlu(first - expected - 1) + vlu(last - first)
        expected = last + 1
    return body


class Runs:
    """Sequence numbers kept as sorted runs, so an acknowledgement costs the
    runs and not every fragment held."""

    def __init__(self):
        self.firsts, self.lasts = [], []

    def add(self, first, last):
        """Adds first..last; returns the (first, last) pieces of it that were
        not held before, in order."""
        # The runs that overlap or touch first..last merge with it into one.
        i = bisect.bisect_left(self.lasts, first - 1)
        j = i
        pieces = []
        at = first
        while j < len(self.firsts) and self.firsts[j] <= last + 1:
            if self.firsts[j] > at:
                pieces.append((at, self.firsts[j] - 1))
            at = max(at, self.lasts[j] + 1)
            j += 1
        if at <= last:
            pieces.append((at, last))
        merged = (min(first, self.firsts[i]), max(last, self.lasts[j - 1])) if j > i else (first, last)
        self.firsts[i:j], self.lasts[i:j] = [merged[0]], [merged[1]]
        return pieces

    def take_first_from(self, n):
        """The last of the run that starts at n, removed; None when none does."""
        if not self.firsts or self.firsts[0] != n:
            return None
        last = self.lasts[0]
        del self.firsts[0], self.lasts[0]
        return last

    def pairs(self):
        return zip(self.firsts, self.lasts)


def parse_ack(kind, body):
    """(flow id, buffer bytes, cumulative acknowledgement, ranges) of a 0x50
    or 0x51 chunk; ranges are the (first, last) sequence numbers of each run
    received above the cumulative acknowledgement, in order."""
    r = Reader(body)
    flow_id, blocks, cumulative = r.vlu(), r.vlu(), r.vlu()
    ranges = []
    if kind == 0x51:
        n = cumulative
        while r.left():
            holes, count = r.vlu() + 1, r.vlu() + 1
            ranges.append((n + holes + 1, n + holes + count))
            n += holes + count
    else:
        base = cumulative + 2
        for i, byte in enumerate(r.rest()):
            for bit in range(8):
                if byte & (1 << bit):
                    n = base + i * 8 + bit
                    if ranges and ranges[-1][1] == n - 1:
                        ranges[-1] = (ranges[-1][0], n)
                    else:
                        ranges.append((n, n))
    return flow_id, blocks * 1024, cumulative, ranges


class FlowReceiver:
    """One receiving flow. Messages complete in order go to `unread`; each
    read() takes one out of the buffer. `most_held` is the largest number of
    fragment bytes held at once, in order or not, read or not."""

    def __init__(self, flow_id, buffer_bytes):
        self.flow_id = flow_id
        self.buffer_bytes = buffer_bytes
        self.cumulative = 0
        self.waiting = {}  # sequence number -> (control, abandoned, data), above cumulative
        self.runs = Runs()
        self.partial = []
        self.partial_abandoned = False
        self.unread = []
        self.held = 0
        self.most_held = 0

    def on_fragment(self, sequence, forward, control, abandoned, data):
        """Takes one User Data fragment; forward is the sender's forward
        sequence number (sequence less its offset)."""
        for n in range(self.cumulative + 1, min(forward, sequence - 1) + 1):
            if n not in self.waiting:
                self.store(n, (WHOLE, True, b""))
        if sequence <= self.cumulative or sequence in self.waiting:
            return
        self.store(sequence, (control, abandoned, data))
        last = self.runs.take_first_from(self.cumulative + 1)
        if last is not None:
            while self.cumulative < last:
                self.cumulative += 1
                self.in_order(*self.waiting.pop(self.cumulative))
        self.most_held = max(self.most_held, self.held)

    def store(self, n, fragment):
        self.waiting[n] = fragment
        self.held += len(fragment[2])
        self.runs.add(n, n)

    def in_order(self, control, abandoned, data):
        if control in (WHOLE, FIRST):
            self.drop_partial()
        self.partial.append(data)
        self.partial_abandoned = self.partial_abandoned or abandoned
        if control in (WHOLE, LAST):
            if self.partial_abandoned:
                self.drop_partial()
            else:
                self.unread.append(b"".join(self.partial))
                self.partial = []

    def drop_partial(self):
        self.held -= sum(len(p) for p in self.partial)
        self.partial = []
        self.partial_abandoned = False

    def read(self):
        message = self.unread.pop(0)
        self.held -= len(message)
        return message

    def ack_body(self):
        blocks = max(0, self.buffer_bytes - self.held) // 1024
        return range_ack_body(self.flow_id, blocks, self.cumulative, self.runs.pairs())


def fragments_of(message):
    pieces = [message[i:i + FRAGMENT_BYTES] for i in range(0, len(message), FRAGMENT_BYTES)] or [b""]
    if len(pieces) == 1:
        return [(WHOLE, pieces[0])]
    return [(FIRST, pieces[0])] + [(MIDDLE, p) for p in pieces[1:-1]] + [(LAST, pieces[-1])]


class FixedWindow:
    """A window that never changes: the most fragments in flight."""

    def __init__(self, packets=64):
        self.packets = packets
        self.cuts = 0

    def on_ack(self, newly_acknowledged):
        pass

    def on_loss(self, sent_order, flight, sent_count):
        pass

    def on_timeout(self, flight, sent_count):
        pass


class Rfc5681Window:
    """RFC 5681's congestion window, counted in fragments (each about a
    sender's maximum segment): slow start from the initial window, then
    congestion avoidance, one fragment more a round trip; a loss halves the
    flight, once for all losses among what was in flight when the first was
    found; a time-out leaves one fragment. Slow start grows by what an
    acknowledgement newly covers, at most two fragments (RFC 3465's limit),
    so a receiver that acknowledges every second packet slows it no more
    than one that acknowledges each."""

    INITIAL = 3
    SLOW_START_STEP = 2

    def __init__(self):
        self.packets = self.INITIAL
        self.threshold = float("inf")
        # Fragments acknowledged since the window last grew in avoidance.
        self.acknowledged = 0
        # Losses among the fragments sent up to this one cut only once.
        self.recover = 0
        self.cuts = 0

    def on_ack(self, newly_acknowledged):
        if not newly_acknowledged:
            return
        if self.packets < self.threshold:
            self.packets += min(newly_acknowledged, self.SLOW_START_STEP)
            return
        self.acknowledged += newly_acknowledged
        if self.acknowledged >= self.packets:
            self.acknowledged -= self.packets
            self.packets += 1

    def on_loss(self, sent_order, flight, sent_count):
        if sent_order <= self.recover:
            return
        self.recover = sent_count
        self.threshold = max(flight // 2, 2)
        self.packets = self.threshold
        self.acknowledged = 0
        self.cuts += 1

    def on_timeout(self, flight, sent_count):
        self.recover = sent_count
        self.threshold = max(flight // 2, 2)
        self.packets = 1
        self.acknowledged = 0
        self.cuts += 1


class Entry:
    def __init__(self, sequence, control, data):
        self.sequence, self.control, self.data = sequence, control, data
        self.acked = False
        self.nak_count = 0
        self.sent_order = 0
        self.sent_at = 0.0
        self.transmissions = 0


class FlowSender:
    """Sends messages on one flow; send(chunk body) puts one User Data chunk
    on the wire. done() once every fragment is acknowledged."""

    SHORTEST_RTO_S = 0.250

    def __init__(self, flow_id, messages, signature, send, answers=None, reads_bitmaps=True, window=None):
        """answers: the id of the far end's flow this one answers, if any;
        window: how many fragments may be in flight (FixedWindow() when
        left out)."""
        self.flow_id, self.send = flow_id, send
        self.reads_bitmaps = reads_bitmaps
        self.window = window or FixedWindow()
        self.first_options = option(0x00, signature)
        if answers is not None:
            self.first_options += option(0x0A, vlu(answers))
        self.entries = []
        for message in messages:
            self.add(message)
        self.first_unacked = 0
        self.next_new = 0
        self.cumulative = 0
        # Until the first acknowledgement, as the RFC sets it.
        self.buffer_bytes = 65536
        # In flight by sequence number, in the order sent (a fragment sent
        # again moves to the end), and those taken for lost, to send again.
        self.flight = {}
        self.lost = []
        # Every sequence number an acknowledgement has covered.
        self.acknowledged = Runs()
        self.outstanding_bytes = 0
        self.sent_count = 0
        self.srtt = None
        self.rttvar = 0.0
        self.rto = 1.0
        self.deadline = None
        self.resends = self.timeouts = 0
        self.started = self.finished = None

    def add(self, message):
        for control, data in fragments_of(message):
            self.entries.append(Entry(len(self.entries) + 1, control, data))

    def done(self):
        return self.first_unacked == len(self.entries)

    def chunk_body(self, e):
        flags = e.control << 4
        options = b""
        if self.cumulative == 0:
            flags |= 0x80
            options = self.first_options + b"\x00"
        return bytes([flags]) + vlu(self.flow_id) + vlu(e.sequence) + vlu(e.sequence - self.cumulative) + \
            options + e.data

    def next_to_send(self):
        while self.lost:
            e = self.entries[self.lost[0] - 1]
            if not e.acked and e.sequence not in self.flight:
                return e
            heapq.heappop(self.lost)
        if self.next_new < len(self.entries):
            return self.entries[self.next_new]
        return None

    def pump(self, now):
        if self.started is None:
            self.started = now
        while len(self.flight) < self.window.packets:
            e = self.next_to_send()
            if e is None:
                return
            if self.outstanding_bytes and self.outstanding_bytes + len(e.data) > self.buffer_bytes:
                return
            if e.transmissions:
                self.resends += 1
                heapq.heappop(self.lost)
            else:
                self.next_new += 1
            e.transmissions += 1
            self.sent_count += 1
            e.nak_count, e.sent_order, e.sent_at = 0, self.sent_count, now
            self.flight[e.sequence] = e
            self.outstanding_bytes += len(e.data)
            if self.deadline is None:
                self.deadline = now + self.rto
            self.send(self.chunk_body(e))

    def leave_flight(self, e):
        del self.flight[e.sequence]
        self.outstanding_bytes -= len(e.data)

    def take_for_lost(self, e):
        self.leave_flight(e)
        heapq.heappush(self.lost, e.sequence)

    def on_ack(self, buffer_bytes, cumulative, ranges, now, bitmap=False):
        """Takes an acknowledgement (bitmap: it came as a 0x50 chunk). Its
        cost is what it newly acknowledges plus the fragments it skipped, not
        the window."""
        if bitmap and not self.reads_bitmaps:
            ranges = []
        self.buffer_bytes = buffer_bytes
        newest_sent = highest = count = 0
        for n in self.newly_acknowledged(cumulative, ranges):
            e = self.entries[n - 1]
            e.acked = True
            count += 1
            highest = max(highest, n)
            if e.sequence in self.flight:
                self.leave_flight(e)
                if e.transmissions == 1:
                    self.sample(now - e.sent_at)
                newest_sent = max(newest_sent, e.sent_order)
        self.cumulative = max(self.cumulative, cumulative)
        while self.first_unacked < self.next_new and self.entries[self.first_unacked].acked:
            self.first_unacked += 1
        self.window.on_ack(count)
        if newest_sent:
            self.count_skipped(newest_sent, highest)
            self.deadline = now + self.rto if self.flight else None
        if self.done() and self.finished is None:
            self.finished = now

    def newly_acknowledged(self, cumulative, ranges):
        """The sequence numbers, in order, of fragments sent that an
        acknowledgement covers for the first time."""
        for first, last in [(1, cumulative)] + list(ranges):
            last = min(last, self.next_new)
            if first > last:
                continue
            for new_first, new_last in self.acknowledged.add(first, last):
                yield from range(new_first, new_last + 1)

    def count_skipped(self, newest_sent, highest):
        """Only an acknowledgement of new data counts against what it
        skipped, and only against fragments sent before the newest one it
        acknowledged and below the highest: three such and a fragment counts
        as lost. The flight is in the order sent, so the walk ends at the
        first fragment sent since."""
        missed = []
        for e in self.flight.values():
            if e.sent_order >= newest_sent:
                break
            if e.sequence < highest:
                e.nak_count += 1
                if e.nak_count >= 3:
                    missed.append(e)
        for e in missed:
            self.window.on_loss(e.sent_order, len(self.flight), self.sent_count)
            self.take_for_lost(e)

    def sample(self, rtt):
        if self.srtt is None:
            self.srtt, self.rttvar = rtt, rtt / 2
        else:
            self.rttvar = 0.75 * self.rttvar + 0.25 * abs(self.srtt - rtt)
            self.srtt = 0.875 * self.srtt + 0.125 * rtt
        self.rto = max(self.SHORTEST_RTO_S, self.srtt + 4 * self.rttvar)

    def on_timer(self, now):
        if self.deadline is None or now < self.deadline:
            return
        self.timeouts += 1
        self.window.on_timeout(len(self.flight), self.sent_count)
        for e in list(self.flight.values()):
            self.take_for_lost(e)
        self.rto = min(self.rto * 1.5, 10.0)
        self.deadline = None
        self.pump(now)
