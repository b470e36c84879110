"""Big-endian reading of a datagram or message, shared by the test servers,
and the 7-bit variable-length unsigned integers of RTMFP and AMF3.
Every read is checked against what is left: short input raises ValueError."""
import struct


class Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = bytes(data), pos

    def left(self):
        return len(self.data) - self.pos

    def take(self, n):
        if n < 0 or n > self.left():
            raise ValueError("a length of %d passes the end of the input (%d left)" % (n, self.left()))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def vlu(self):
        n = 0
        while True:
            b = self.u8()
            n = (n << 7) | (b & 0x7F)
            if not b & 0x80:
                return n

    def rest(self):
        return self.take(self.left())


def vlu(n):
    """n in 7-bit groups, most significant first, bit 7 set on all but the last."""
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))
