#!/usr/bin/env python3
"""The test servers' AMF codec: byte vectors the engine's peers exchange,
round trips, the Flash message framing, and input that must be refused."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from amf import (COMMAND_AMF0, COMMAND_AMF3, DATA_AMF3, UNDEFINED, AmfError, Date, Message,  # noqa: E402
                 TypedObject, decode_amf0, decode_amf3, decode_message, encode_amf0, encode_amf3,
                 encode_message)


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


class AmfVectors(unittest.TestCase):
    def test_values_encode_to_the_engines_bytes_and_decode_back(self):
        cases = [
            (encode_amf3, decode_amf3, 5, "04 05"),
            (encode_amf3, decode_amf3, 300, "04 82 2C"),
            (encode_amf3, decode_amf3, 2 ** 21, "04 81 80 80 00"),
            (encode_amf3, decode_amf3, -1, "04 8F FF FF FF 7F"),
            (encode_amf3, decode_amf3, {"b": 1, "a": True}, "0A 0B 01 03 61 03 03 62 04 01 01"),
            (encode_amf3, decode_amf3, 2 ** 29, "05 41 C0 00 00 00 00 00 00"),
            (encode_amf3, decode_amf3, [1, "x", None], "09 07 01 04 01 06 03 78 01"),
            (encode_amf3, decode_amf3, b"\x01\x02", "0C 05 01 02"),
            (encode_amf3, decode_amf3, UNDEFINED, "00"),
            (encode_amf3, decode_amf3, "", "06 01"),
            (encode_amf0, decode_amf0, 3, "00 40 08 00 00 00 00 00 00"),
            (encode_amf0, decode_amf0, False, "01 00"),
            (encode_amf0, decode_amf0, None, "05"),
            (encode_amf0, decode_amf0, UNDEFINED, "06"),
            (encode_amf0, decode_amf0, {"app": ""}, "03 00 03 61 70 70 02 00 00 00 00 09"),
            (encode_amf0, decode_amf0, ["a"], "0A 00 00 00 01 02 00 01 61"),
            (encode_amf0, decode_amf0, TypedObject("T", {"n": 1.5}),
             "10 00 01 54 00 01 6E 00 3F F8 00 00 00 00 00 00 00 00 09"),
        ]
        for encode, decode, value, wire in cases:
            with self.subTest(value=value):
                self.assertEqual(encode(value).hex(" "), h(wire).hex(" "))
                back = decode(h(wire))
                self.assertEqual(back, value)
                if isinstance(value, TypedObject):
                    self.assertEqual(back.class_name, value.class_name)

    def test_long_strings_take_the_32_bit_form_in_amf0(self):
        text = "x" * 65536
        wire = encode_amf0(text)
        self.assertEqual(wire[:5], h("0C 00 01 00 00"))
        self.assertEqual(len(wire), 5 + 65536)
        self.assertEqual(decode_amf0(wire), text)
        self.assertEqual(encode_amf0("y" * 65535)[:3], h("02 FF FF"))

    def test_nested_values_round_trip_through_both_formats(self):
        value = {"peerlist": [{"peerid": "ab" * 32}, {"peerid": "cd" * 32}], "status": 0,
                 "detail": "中文", "rate": 0.3, "deep": {"a": {"b": [True, False, None]}}}
        self.assertEqual(decode_amf3(encode_amf3(value)), value)
        self.assertEqual(decode_amf0(encode_amf0(value)), value)
        # AMF0 values may switch to AMF3 in the middle.
        self.assertEqual(decode_amf0(b"\x11" + encode_amf3(value)), value)

    def test_references_resolve_to_what_they_name(self):
        cases = [
            # two strings, the second by reference to the first
            ("09 05 01 06 05 68 69 06 00", ["hi", "hi"]),
            # the empty string is never numbered: 06 00 still names "hi"
            ("09 07 01 06 05 68 69 06 01 06 00", ["hi", "", "hi"]),
            # an object whose second appearance is a reference (object 1)
            ("09 05 01 0A 0B 01 03 61 04 02 01 0A 02", [{"a": 2}, {"a": 2}]),
            # two objects sharing inline traits: the second refers to traits 0
            ("09 05 01 0A 13 01 03 78 04 01 0A 01 04 02", [{"x": 1}, {"x": 2}]),
            # a sealed-only object ends after its sealed values
            ("0A 13 01 03 61 04 07", {"a": 7}),
            # an array with a named member comes back as a dict
            ("09 03 03 6B 04 01 01 04 02", {"k": 1, "0": 2}),
        ]
        for wire, value in cases:
            with self.subTest(wire=wire):
                self.assertEqual(decode_amf3(h(wire)), value)
        self.assertEqual(decode_amf0(h("0A 00 00 00 02 03 00 01 61 00 3F F0 00 00 00 00 00 00 00 00 09 07 00 01")),
                         [{"a": 1.0}, {"a": 1.0}])
        self.assertIsInstance(decode_amf3(h("08 01 42 71 DE 5E 78 1A 00 00")), Date)

    def test_bad_input_is_refused_with_an_error(self):
        cases = [
            (decode_amf3, "04 80 80 80 80 80", "five-byte integer"),
            (decode_amf3, "06 09 61", "string longer than the input"),
            (decode_amf3, "06 02", "string reference to an empty table"),
            (decode_amf3, "09 05 01 0A 02", "object reference to nothing yet"),
            (decode_amf3, "0A 05", "traits reference to an empty table"),
            (decode_amf3, "0A 07 01", "externalizable object"),
            (decode_amf3, "09 8F FF FF FF 7F 01", "array count beyond the input"),
            (decode_amf3, "0C 8F FF FF FF 7F", "byte array beyond the input"),
            (decode_amf3, "12", "unknown marker"),
            (decode_amf3, "0A 0B 01 03 61", "object cut after a name"),
            (decode_amf3, "", "nothing at all"),
            (decode_amf3, "04 01 04", "bytes after the value"),
            (decode_amf0, "02 00 05 61", "string longer than the input"),
            (decode_amf0, "0C FF FF FF FF", "long string beyond the input"),
            (decode_amf0, "0A FF FF FF FF 05", "strict array count beyond the input"),
            (decode_amf0, "07 00 00", "reference to no object"),
            (decode_amf0, "03 00 01 61 00 00", "number cut short"),
            (decode_amf0, "03 00 01 61", "object without its end"),
            (decode_amf0, "0D", "unsupported marker"),
            (decode_amf0, "00 01", "number cut short"),
        ]
        for decode, wire, what in cases:
            with self.subTest(what=what, wire=wire):
                with self.assertRaises(AmfError):
                    decode(h(wire))

    def test_nesting_is_bounded(self):
        deep3 = b"\x09\x03\x01" * 100 + b"\x01"
        deep0 = b"\x0A\x00\x00\x00\x01" * 100 + b"\x05"
        with self.assertRaises(AmfError):
            decode_amf3(deep3)
        with self.assertRaises(AmfError):
            decode_amf0(deep0)
        self.assertEqual(decode_amf3(b"\x09\x03\x01" * 10 + b"\x01"), eval("[" * 10 + "None" + "]" * 10))


class FlashMessages(unittest.TestCase):
    def test_connect_command_reads_as_the_engine_writes_it(self):
        url = "rtmfp://127.0.0.1:1935"
        wire = (h("14 00000000 02 0007") + b"connect" + h("00 3FF0000000000000 05 03")
                + h("0003") + b"app" + h("02 0000")
                + h("0008") + b"flashVer" + h("02 0010") + b"WIN 11,5,502,135"
                + h("0006") + b"swfUrl" + h("06")
                + h("0005") + b"tcUrl" + h("02") + struct.pack(">H", len(url)) + url.encode()
                + h("0004") + b"fpad" + h("01 00")
                + h("000C") + b"capabilities" + h("00 406D600000000000")
                + h("000D") + b"videoFunction" + h("00 3FF0000000000000")
                + h("0007") + b"pageUrl" + h("06")
                + h("000E") + b"objectEncoding" + h("00 4008000000000000")
                + h("000009"))
        message = decode_message(wire)
        self.assertEqual((message.kind, message.name, message.transaction), (COMMAND_AMF0, "connect", h("3FF0000000000000")))
        self.assertEqual(message.args[0], None)
        command = message.args[1]
        self.assertEqual(list(command), ["app", "flashVer", "swfUrl", "tcUrl", "fpad", "capabilities",
                                         "videoFunction", "pageUrl", "objectEncoding"])
        self.assertEqual((command["tcUrl"], command["capabilities"], command["objectEncoding"]), (url, 235, 3))
        # Written back it is the same bytes.
        self.assertEqual(encode_message(message), wire)

    def test_headers_of_the_three_kinds(self):
        result = h("14 00000005 02 0007") + b"_result" + h("00 0102030405060708")
        message = decode_message(result)
        self.assertEqual((message.timestamp, message.name, message.transaction, message.args),
                         (5, "_result", h("0102030405060708"), []))
        # The byte after the timestamp of the AMF3 kinds is skipped, whatever it is.
        data = decode_message(h("0F 00000000 07 02 0003") + b"rtl" + h("01 01"))
        self.assertEqual((data.kind, data.name, data.args), (DATA_AMF3, "rtl", [True]))
        call = Message(COMMAND_AMF3, "setPeerList", args=[None, {"status": 0}])
        self.assertEqual(encode_message(call).hex(" "),
                         (h("11 00000000 00 02 000B") + b"setPeerList"
                          + h("00 0000000000000000 05 11 0A 0B 01 0D") + b"status" + h("04 00 01")).hex(" "))
        self.assertEqual(decode_message(encode_message(call)).args, [None, {"status": 0}])
        long_name = Message(COMMAND_AMF3, "n" * 70000)
        self.assertEqual(encode_message(long_name)[6:11], h("0C 00 01 11 70"))

    def test_broken_messages_are_refused(self):
        for wire in ["", "12 00000000", "14 0000", "14 00000000 02 0001", "14 00000000 00 3FF0000000000000",
                     "14 00000000 02 0001 61 05", "11 00000000 00 02 0001 61 00 00"]:
            with self.subTest(wire=wire):
                with self.assertRaises(AmfError):
                    decode_message(h(wire))


if __name__ == "__main__":
    unittest.main()
