#include "amf_io.h"

#include "stream_put.h"

namespace rtmfplib::amf {

void amf_writer::write(const amf_type_base& value) {
    if (version_ != 0) {
        value.amf3_serialize(out_);
    } else {
        value.amf0_serialize(out_);
    }
}

byte_reader amf_reader::cursor() const { return byte_reader(begin_, static_cast<std::uint32_t>(end_ - begin_)); }

void amf_reader::read(amf_type_base& value) {
    byte_reader reader = cursor();
    if (version_ != 0) {
        value.amf3_deserialize(reader);
    } else {
        value.amf0_deserialize(reader);
    }
    begin_ = reader.current();
}

void amf_reader::try_read(amf_type_base& value) {
    byte_reader reader = cursor();
    if (version_ != 0) {
        amf_input(reader, true).try_read(value);
    } else {
        amf0_try_read(reader, value);
    }
    begin_ = reader.current();
}

void amf0_begin_object(std::streambuf& out) { stream_put_u8(out, 0x03); }
void amf0_put_name(std::streambuf& out, const std::string& name) { write_amf0_utf8(out, name); }
void amf0_end_object(std::streambuf& out) {
    const char end[] = {0x00, 0x00, 0x09};
    out.sputn(end, 3);
}

void amf0_object_writer::begin() { amf0_begin_object(out_); }
void amf0_object_writer::put_name(const std::string& name) { amf0_put_name(out_, name); }
void amf0_object_writer::put_value(const amf_type_base& value) { value.amf0_serialize(out_); }
void amf0_object_writer::end() { amf0_end_object(out_); }

namespace {

template <class Read>
void read_or_restore(byte_reader& reader, const std::uint8_t* start, Read read) {
    try {
        read();
    } catch (const type_unmatch_fail&) {
        reader.seek_to(start, reader.end());
    }
}

}  // namespace

void amf0_try_read(byte_reader& reader, amf_type_base& value) {
    if (!amf0_marker_fits(reader, value)) return;
    read_or_restore(reader, reader.current(), [&] { value.amf0_deserialize(reader); });
}

bool amf_input::skip_amf3_switch() {
    if (reader.remaining() == 0 || *reader.current() != 0x11) return false;
    reader.read_u8();
    return true;
}

void amf_input::try_read(amf_type_base& value) {
    const std::uint8_t* start = reader.current();
    if (amf3 || skip_amf3_switch()) {
        if (!amf3_marker_fits(reader, value)) {
            reader.seek_to(start, reader.end());
            return;
        }
        read_or_restore(reader, start, [&] { value.amf3_deserialize(reader); });
        return;
    }
    if (!amf0_marker_fits(reader, value)) return;
    read_or_restore(reader, start, [&] { value.amf0_deserialize(reader); });
}

void amf_output::write(const amf_type_base& value) {
    if (amf3) return value.amf3_serialize(out);
    const amf_type type = value.get_type();
    if (type == type_object || type == type_array || type == type_typed_object || type == type_ecma_array) {
        stream_put_u8(out, 0x11);
        return value.amf3_serialize(out);
    }
    value.amf0_serialize(out);
}

}  // namespace rtmfplib::amf
