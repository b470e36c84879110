"""AMF0 and AMF3 values for the test servers, written from Adobe's published
AMF0 and AMF3 formats.

Python values map to AMF as follows: None is null, UNDEFINED undefined,
bool, int and float numbers, str strings, dict anonymous objects (members
in the dict's order in AMF0, in byte-wise name order in AMF3, as the engine
writes them), list arrays, bytes AMF3 byte arrays. Decoding gives the same
kinds back; an AMF0 ECMA array and an AMF3 array with named members come back
as dicts, a typed object as a TypedObject, a date as a Date.

AMF3 integers and every length, count and reference header are written and
read as the engine's 7-bit variable-length integers of up to five bytes.
Below 2^21 that is the published U29 form; above, the engine's peers expect
its own form (2^21 is 81 80 80 00), and negative integers travel as their
unsigned 32-bit value.

Every read is checked against what is left of the input and the reference
tables, and nesting is bounded: bad input raises AmfError and nothing else.
"""
import struct

from wire_reader import Reader, vlu

MAX_DEPTH = 32


class AmfError(ValueError):
    pass


class _Undefined:
    def __repr__(self):
        return "UNDEFINED"


UNDEFINED = _Undefined()


class TypedObject(dict):
    def __init__(self, class_name, members=()):
        super().__init__(members)
        self.class_name = class_name


class Date(float):
    """Milliseconds since 1970."""


class Input(Reader):
    """A reader whose short reads are AMF errors."""

    def take(self, n):
        if n < 0 or n > self.left():
            raise AmfError("a length of %d passes the end of the input (%d left)" % (n, self.left()))
        return super().take(n)

    def peek(self):
        if not self.left():
            raise AmfError("input ends before a marker")
        return self.data[self.pos]

    def double(self):
        return struct.unpack(">d", self.take(8))[0]

    def vli(self):
        value = 0
        for _ in range(5):
            byte = self.u8()
            value = ((value << 7) | (byte & 0x7F)) & 0xFFFFFFFF
            if not byte & 0x80:
                return value
        raise AmfError("a variable-length integer runs past five bytes")


def vli(value):
    return vlu(value & 0xFFFFFFFF)


def _depth(depth):
    if depth > MAX_DEPTH:
        raise AmfError("values nested deeper than %d" % MAX_DEPTH)
    return depth + 1


# ---- AMF0 ----------------------------------------------------------------

def amf0_string_body(text):
    raw = text.encode("utf-8")
    if len(raw) >= 0x10000:
        return b"\x0c" + struct.pack(">I", len(raw)) + raw
    return b"\x02" + struct.pack(">H", len(raw)) + raw


def _amf0_name(name):
    raw = name.encode("utf-8")
    if len(raw) >= 0x10000:
        raise AmfError("a member name of 64 KiB or more")
    return struct.pack(">H", len(raw)) + raw


def _amf0_members(members, depth):
    out = b""
    for name, value in members.items():
        out += _amf0_name(name) + encode_amf0(value, depth)
    return out + b"\x00\x00\x09"


def encode_amf0(value, depth=0):
    depth = _depth(depth)
    if value is None:
        return b"\x05"
    if value is UNDEFINED:
        return b"\x06"
    if isinstance(value, bool):
        return b"\x01" + bytes([value])
    if isinstance(value, Date):
        return b"\x0b" + struct.pack(">dh", value, 0)
    if isinstance(value, (int, float)):
        return b"\x00" + struct.pack(">d", value)
    if isinstance(value, str):
        return amf0_string_body(value)
    if isinstance(value, TypedObject):
        return b"\x10" + _amf0_name(value.class_name) + _amf0_members(value, depth)
    if isinstance(value, dict):
        return b"\x03" + _amf0_members(value, depth)
    if isinstance(value, (list, tuple)):
        return b"\x0a" + struct.pack(">I", len(value)) + b"".join(encode_amf0(v, depth) for v in value)
    raise AmfError("no AMF0 form for %r" % type(value))


class Amf0Reader:
    def __init__(self, data, pos=0):
        self.input = data if isinstance(data, Input) else Input(data, pos)
        self.objects = []
        self.amf3 = None  # the AMF3 tables, made at the first switch marker

    def name(self):
        return self.input.take(self.input.u16()).decode("utf-8", "replace")

    def members(self, target, depth):
        while True:
            name = self.name()
            if name == "" and self.input.peek() == 0x09:
                self.input.u8()
                return target
            target[name] = self.read(depth)

    def read(self, depth=0):
        depth = _depth(depth)
        data = self.input
        marker = data.u8()
        if marker == 0x00:
            return data.double()
        if marker == 0x01:
            return data.u8() != 0
        if marker == 0x02:
            return data.take(data.u16()).decode("utf-8", "replace")
        if marker == 0x0C or marker == 0x0F:
            return data.take(data.u32()).decode("utf-8", "replace")
        if marker == 0x05:
            return None
        if marker == 0x06:
            return UNDEFINED
        if marker == 0x03:
            target = {}
            self.objects.append(target)
            return self.members(target, depth)
        if marker == 0x10:
            target = TypedObject(self.name())
            self.objects.append(target)
            return self.members(target, depth)
        if marker == 0x08:
            data.u32()  # the member count is only a hint; the end marker ends the members
            target = {}
            self.objects.append(target)
            return self.members(target, depth)
        if marker == 0x0A:
            count = data.u32()
            if count > data.left():
                raise AmfError("a strict array announces %d values in %d bytes" % (count, data.left()))
            target = []
            self.objects.append(target)
            for _ in range(count):
                target.append(self.read(depth))
            return target
        if marker == 0x07:
            index = data.u16()
            if index >= len(self.objects):
                raise AmfError("AMF0 reference %d to %d objects" % (index, len(self.objects)))
            return self.objects[index]
        if marker == 0x0B:
            millis = data.double()
            data.take(2)
            return Date(millis)
        if marker == 0x11:
            if self.amf3 is None:
                self.amf3 = Amf3Reader(data)
            return self.amf3.read(depth)
        raise AmfError("unknown AMF0 marker 0x%02x" % marker)


def decode_amf0(data):
    reader = Amf0Reader(data)
    value = reader.read()
    if reader.input.left():
        raise AmfError("%d bytes after the value" % reader.input.left())
    return value


# ---- AMF3 ----------------------------------------------------------------

def _amf3_string_body(text):
    raw = text.encode("utf-8")
    return vli(len(raw) << 1 | 1) + raw


def encode_amf3(value, depth=0):
    depth = _depth(depth)
    if value is UNDEFINED:
        return b"\x00"
    if value is None:
        return b"\x01"
    if isinstance(value, bool):
        return b"\x03" if value else b"\x02"
    if isinstance(value, Date):
        return b"\x08\x01" + struct.pack(">d", value)
    if isinstance(value, int) and -0x80000000 <= value < 0x20000000:
        return b"\x04" + vli(value)
    if isinstance(value, (int, float)):
        return b"\x05" + struct.pack(">d", value)
    if isinstance(value, str):
        return b"\x06" + _amf3_string_body(value)
    if isinstance(value, (bytes, bytearray)):
        return b"\x0c" + vli(len(value) << 1 | 1) + bytes(value)
    if isinstance(value, dict):
        class_name = value.class_name if isinstance(value, TypedObject) else ""
        out = b"\x0a\x0b" + _amf3_string_body(class_name)
        for name in sorted(value, key=lambda n: n.encode("utf-8")):
            if name == "":
                raise AmfError("an AMF3 member name cannot be empty")
            out += _amf3_string_body(name) + encode_amf3(value[name], depth)
        return out + b"\x01"
    if isinstance(value, (list, tuple)):
        return b"\x09" + vli(len(value) << 1 | 1) + b"\x01" + b"".join(encode_amf3(v, depth) for v in value)
    raise AmfError("no AMF3 form for %r" % type(value))


class Amf3Reader:
    def __init__(self, data, pos=0):
        self.input = data if isinstance(data, Input) else Input(data, pos)
        self.strings, self.objects, self.traits = [], [], []

    @staticmethod
    def _table(table, index, what):
        if index >= len(table):
            raise AmfError("AMF3 %s reference %d to a table of %d" % (what, index, len(table)))
        return table[index]

    def string(self):
        header = self.input.vli()
        if not header & 1:
            return self._table(self.strings, header >> 1, "string")
        text = self.input.take(header >> 1).decode("utf-8", "replace")
        if text:
            self.strings.append(text)
        return text

    def inline_bytes(self, header):
        return self.input.take(header >> 1)

    def object(self, header, depth):
        if header & 2:
            if header & 4:
                raise AmfError("externalizable objects are not read")
            traits = (self.string(), bool(header & 8), [])
            self.traits.append(traits)
            for _ in range(header >> 4):
                traits[2].append(self.string())
        else:
            traits = self._table(self.traits, header >> 2, "traits")
        target = TypedObject(traits[0]) if traits[0] else {}
        self.objects.append(target)
        for name in traits[2]:
            target[name] = self.read(depth)
        if traits[1]:
            while True:
                name = self.string()
                if name == "":
                    break
                target[name] = self.read(depth)
        return target

    def array(self, header, depth):
        count = header >> 1
        if count > self.input.left():
            raise AmfError("an array announces %d values in %d bytes" % (count, self.input.left()))
        named = {}
        self.objects.append(named)
        at = len(self.objects) - 1
        while True:
            name = self.string()
            if name == "":
                break
            named[name] = self.read(depth)
        dense = [self.read(depth) for _ in range(count)]
        if named:
            named.update((str(i), v) for i, v in enumerate(dense))
            return named
        self.objects[at] = dense
        return dense

    def read(self, depth=0):
        depth = _depth(depth)
        data = self.input
        marker = data.u8()
        if marker == 0x00:
            return UNDEFINED
        if marker == 0x01:
            return None
        if marker in (0x02, 0x03):
            return marker == 0x03
        if marker == 0x04:
            value = data.vli()
            return value - 0x100000000 if value & 0x80000000 else value
        if marker == 0x05:
            return data.double()
        if marker == 0x06:
            return self.string()
        if marker not in (0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C):
            raise AmfError("unknown AMF3 marker 0x%02x" % marker)
        header = data.vli()
        if not header & 1:
            return self._table(self.objects, header >> 1, "object")
        if marker == 0x08:
            value = Date(data.double())
        elif marker == 0x0A:
            return self.object(header, depth)
        elif marker == 0x09:
            return self.array(header, depth)
        elif marker == 0x0C:
            value = self.inline_bytes(header)
        else:
            value = self.inline_bytes(header).decode("utf-8", "replace")
        self.objects.append(value)
        return value


def decode_amf3(data):
    reader = Amf3Reader(data)
    value = reader.read()
    if reader.input.left():
        raise AmfError("%d bytes after the value" % reader.input.left())
    return value


# ---- Flash messages carried in RTMFP flows -------------------------------

COMMAND_AMF0 = 0x14
COMMAND_AMF3 = 0x11
DATA_AMF3 = 0x0F


class Message:
    """A command or data message: kind, name, transaction id (the eight wire
    bytes of its AMF0 number) and argument values."""

    def __init__(self, kind, name, transaction=b"\x00" * 8, args=(), timestamp=0):
        self.kind, self.name, self.transaction, self.args, self.timestamp = \
            kind, name, transaction, list(args), timestamp

    def __repr__(self):
        return "Message(0x%02x, %r, %s, %r)" % (self.kind, self.name, self.transaction.hex(), self.args)


def number_bytes(value):
    return struct.pack(">d", value)


def encode_message(message):
    out = bytes([message.kind]) + struct.pack(">I", message.timestamp)
    if message.kind != COMMAND_AMF0:
        out += b"\x00"
    out += amf0_string_body(message.name)
    if message.kind != DATA_AMF3:
        out += b"\x00" + message.transaction
    for value in message.args:
        # AMF0 values, except that objects and arrays switch to AMF3 in
        # messages of the AMF3 kinds, as the engine writes and reads them.
        if message.kind != COMMAND_AMF0 and isinstance(value, (dict, list, tuple)):
            out += b"\x11" + encode_amf3(value)
        else:
            out += encode_amf0(value)
    return out


def decode_message(data):
    source = Input(data)
    kind = source.u8()
    if kind not in (COMMAND_AMF0, COMMAND_AMF3, DATA_AMF3):
        raise AmfError("not a command or data message: 0x%02x" % kind)
    timestamp = source.u32()
    if kind != COMMAND_AMF0:
        source.u8()
    name = Amf0Reader(source).read()
    if not isinstance(name, str):
        raise AmfError("the message name is not a string")
    transaction = b"\x00" * 8
    if kind != DATA_AMF3:
        if source.u8() != 0x00:
            raise AmfError("the transaction id is not a number")
        transaction = source.take(8)
    # One set of reference tables for all the arguments, as the engine reads
    # a message into one value pool.
    reader = Amf0Reader(source)
    args = []
    while source.left():
        args.append(reader.read())
    return Message(kind, name, transaction, args, timestamp)
