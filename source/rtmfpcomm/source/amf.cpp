#include "amf.h"

#include <glog/logging.h>

#include "byte_reader.h"
#include "stream_put.h"

namespace rtmfplib::amf {

namespace {

bool amf0_admits(std::uint8_t marker, amf_type type) {
    switch (marker) {
        case 0x00: return type == type_number;
        case 0x01: return type == type_true || type == type_false || type == type_bool;
        case 0x02: return type == type_string;
        case 0x03: return type == type_object;
        case 0x05: return type == type_null;
        case 0x06: return type == type_undefined;
        case 0x07: return type == type_object || type == type_array || type == type_ecma_array;
        case 0x08: return type == type_object;
        case 0x09: return type == type_object_end;
        case 0x0A: return type == type_array;
        case 0x0B: return type == type_date;
        case 0x0C: return type == type_string;
        case 0x0F: return type == type_xml_document;
        case 0x10: return type == type_object;
        default: return false;
    }
}

int amf0_marker_of(amf_type type) {
    switch (type) {
        case type_number: return 0x00;
        case type_bool:
        case type_true:
        case type_false: return 0x01;
        case type_string: return 0x02;
        case type_object: return 0x03;
        case type_null: return 0x05;
        case type_undefined: return 0x06;
        case type_ecma_array: return 0x08;
        case type_object_end: return 0x09;
        case type_array: return 0x0A;
        case type_date: return 0x0B;
        case type_long_string: return 0x0C;
        case type_xml_document: return 0x0F;
        case type_typed_object: return 0x10;
        default: return -1;
    }
}

bool recorded_marker(std::uint8_t marker) {
    return marker == 0x02 || marker == 0x03 || marker == 0x07 || marker == 0x08 || marker == 0x0A || marker == 0x0C ||
           marker == 0x10;
}

}  // namespace

bool amf0_marker_fits(const byte_reader& reader, const amf_type_base& value) {
    return reader.remaining() > 0 && amf0_admits(*reader.current(), value.get_type());
}

void amf_type_base::amf0_deserialize(byte_reader& reader) {
    if (!amf0_marker_fits(reader, *this)) {
        if (reader.remaining() == 0) throw reader_overbound();
        LOG(ERROR) << "Unexpected AMF0 marker " << static_cast<int>(*reader.current());
        throw type_unmatch_fail();
    }
    const std::uint8_t read = reader.read_u8();
    if (recorded_marker(read)) marker = read;
    if (read == 0x07) is_reference = 1;
}

void amf_type_base::amf0_serialize(std::streambuf& out) const {
    const int wire_marker = amf0_marker_of(get_type());
    if (wire_marker < 0) {
        LOG(ERROR) << "Unsupported type for AMF0 serialization" << static_cast<int>(get_type());
        throw type_unmatch_fail();
    }
    stream_put_u8(out, static_cast<std::uint8_t>(wire_marker));
}

amf0_sole_string read_amf0_utf8(byte_reader& reader, bool long_length) {
    const std::uint32_t size = long_length ? reader.read_u32() : reader.read_u16();
    if (size > reader.remaining()) throw reader_overbound();
    amf0_sole_string text{reader.current(), size};
    reader.skip(size);
    return text;
}

void write_amf0_utf8(std::streambuf& out, const std::uint8_t* data, std::uint32_t size) {
    if (size < 65536) {
        stream_put_u16(out, static_cast<std::uint16_t>(size));
    } else {
        stream_put_u32(out, size);
    }
    out.sputn(reinterpret_cast<const char*>(data), size);
}

void write_amf0_utf8(std::streambuf& out, const std::string& text) {
    write_amf0_utf8(out, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

}  // namespace rtmfplib::amf
