#include "rtmfp_generate.h"

#include "byte_errors.h"
#include "rtmfp_assert.h"

namespace rtmfplib::generate {

namespace {

void put_prefixed(byte_writer& writer, const chunk::bytes& field) {
    writer.write_vlu32(static_cast<std::uint32_t>(field.size()));
    if (field.size() > writer.remaining()) throw writer_overbound();
    writer.write_bytes(field.data(), static_cast<std::uint32_t>(field.size()));
}

void put_raw(byte_writer& writer, const chunk::bytes& field) {
    writer.write_bytes(field.data(), static_cast<std::uint32_t>(field.size()));
}

void put_discriminator(byte_writer& writer, std::uint32_t type, const chunk::bytes& value) {
    writer.write_vlu32(option_size(static_cast<std::uint32_t>(value.size()) + 1));
    put_option(writer, type, value);
}

// Writes each (holes, run) pair of the Ranges form while it fits: an
// acknowledgement too long for its packet reports the received runs nearest
// the cumulative acknowledgement and leaves the rest for a later one.
void put_ranges(byte_writer& writer, const chunk::ack& record) {
    const auto& received = record.received;
    if (received.empty()) return;
    RTMFP_ASSERT(received[0] > record.cumulative_ack + 1, "");
    std::uint64_t expected = record.cumulative_ack + 1;
    std::size_t first = 0;
    while (first < received.size()) {
        std::size_t last = first;
        while (last + 1 < received.size() && received[last + 1] == received[last] + 1) ++last;
        const std::uint64_t holes_less_one = received[first] - expected - 1;
        const std::uint64_t run_less_one = last - first;
        if (vlu_size(holes_less_one) + vlu_size(run_less_one) > writer.remaining()) return;
        writer.write_vlu64(holes_less_one);
        writer.write_vlu64(run_less_one);
        expected = received[last] + 1;
        first = last + 1;
    }
}

}  // namespace

byte_writer packet_writer(std::uint8_t* data, std::uint32_t current_length, bool append) {
    byte_writer writer(data, packet_data_size);
    writer.seek(append ? current_length : 2);
    return writer;
}

void put_header(byte_writer& writer, const packet_header& header) {
    std::uint8_t flags = header.mode & 0x03;
    if (header.time_critical) flags |= 0x80;
    if (header.time_critical_reverse) flags |= 0x40;
    if (header.has_timestamp) flags |= 0x08;
    if (header.has_timestamp_echo) flags |= 0x04;
    writer.write_u8(flags);
    if (header.has_timestamp) writer.write_u16(header.timestamp);
    if (header.has_timestamp_echo) writer.write_u16(header.timestamp_echo);
}

byte_writer chunk_body_writer(const byte_writer& writer) { return writer.sub_writer(writer.written() + 3); }

void close_chunk(byte_writer& writer, std::uint8_t type, const byte_writer& body) {
    const std::uint32_t length = static_cast<std::uint32_t>(body.current() - body.start());
    if (length > 0xFFFF) throw generator_fail();
    writer.write_u8(type);
    writer.write_u16(static_cast<std::uint16_t>(length));
    if (writer.current() != body.start()) throw generator_fail();
    writer.reserve(length);
}

std::uint32_t option_size(std::uint32_t length_after_length) {
    return length_after_length + vlu_size(length_after_length);
}

void put_option(byte_writer& writer, std::uint32_t type, const chunk::bytes& value) {
    writer.write_vlu32(static_cast<std::uint32_t>(vlu_size(type) + value.size()));
    writer.write_vlu32(type);
    put_raw(writer, value);
}

void put_ihello(byte_writer& writer, const chunk::ihello& record) {
    put_discriminator(writer, record.epd_type, record.epd_value);
    put_raw(writer, record.tag);
}

void put_forwarded_ihello(byte_writer& writer, const chunk::forwarded_ihello& record) {
    put_discriminator(writer, record.epd_type, record.epd_value);
    writer.write_address(record.reply_address);
    put_raw(writer, record.tag);
}

void put_rhello(byte_writer& writer, const chunk::rhello& record) {
    put_prefixed(writer, record.tag_echo);
    put_prefixed(writer, record.cookie);
    put_raw(writer, record.responder_certificate);
}

void put_redirect(byte_writer& writer, const chunk::redirect& record) {
    put_prefixed(writer, record.tag_echo);
    for (const auto& address : record.addresses) writer.write_address(address);
}

void put_iikeying(byte_writer& writer, const chunk::iikeying& record) {
    writer.write_u32(record.initiator_session_id);
    put_prefixed(writer, record.cookie_echo);
    put_prefixed(writer, record.initiator_certificate);
    put_prefixed(writer, record.skic);
    put_raw(writer, record.signature);
}

void put_rikeying(byte_writer& writer, const chunk::rikeying& record) {
    writer.write_u32(record.responder_session_id);
    put_prefixed(writer, record.skrc);
    put_raw(writer, record.signature);
}

void put_ping(byte_writer& writer, const chunk::bytes& message) { put_raw(writer, message); }

void put_ack(byte_writer& writer, const chunk::ack& record) {
    writer.write_vlu64(record.flow_id);
    writer.write_vlu32(record.buffer_blocks);
    writer.write_vlu64(record.cumulative_ack);
    put_ranges(writer, record);
}

void put_flow_exception(byte_writer& writer, const chunk::flow_exception& record) {
    writer.write_vlu64(record.flow_id);
    writer.write_vlu32(record.exception);
}

void put_user_data(byte_writer& writer, const chunk::user_data& record, bool next) {
    std::uint8_t flags = static_cast<std::uint8_t>((record.fragment_control & 0x03) << 4);
    if (record.has_options) flags |= 0x80;
    if (record.abandon) flags |= 0x02;
    if (record.final) flags |= 0x01;
    writer.write_u8(flags);
    if (!next) {
        writer.write_vlu64(record.flow_id);
        writer.write_vlu64(record.sequence);
        writer.write_vlu32(record.fsn_offset);
    }
    if (record.has_options) {
        if (record.option_flags & chunk::user_data::metadata_present) put_option(writer, 0x00, record.metadata);
        if (record.option_flags & chunk::user_data::return_flow_present) {
            std::uint8_t* length_at = writer.current();
            writer.reserve(1);
            writer.write_vlu32(0x0A);
            writer.write_vlu64(record.return_flow_id);
            *length_at = static_cast<std::uint8_t>(writer.current() - length_at - 1);
        }
        writer.write_u8(0);
    }
    if (!record.abandon && record.data_length > 0) writer.write_bytes(record.data, record.data_length);
}

}  // namespace rtmfplib::generate
