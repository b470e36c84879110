#include "rtmfp_parse.h"

#include <glog/logging.h>

#include <algorithm>

namespace rtmfplib::parser {

namespace {

chunk::bytes take_rest(byte_reader& body) {
    chunk::bytes out(body.remaining());
    body.read_bytes(out.data(), body.remaining());
    return out;
}

// A length-prefixed field; a length beyond the body is a format error.
chunk::bytes take_prefixed(byte_reader& body) {
    const std::uint32_t n = body.read_vlu32();
    if (n > body.remaining()) throw data_error();
    chunk::bytes out(n);
    body.read_bytes(out.data(), n);
    return out;
}

// The endpoint discriminator: an option list of which the 0x0A or 0x0F
// option (the last one) counts.
void parse_discriminator(byte_reader& body, std::uint32_t& type, chunk::bytes& value) {
    const std::uint32_t epd_length = body.read_vlu32();
    byte_reader options = body;
    options.limit(epd_length);
    body.skip(epd_length);
    while (options.remaining() > 0) {
        const std::uint32_t length = options.read_vlu32();
        if (length > options.remaining()) throw data_error();
        if (length == 0) continue;
        byte_reader option = options;
        option.limit(length);
        options.skip(length);
        const std::uint32_t option_type = option.read_vlu32();
        if (option_type == 0x0A || option_type == 0x0F) {
            type = option_type;
            value = take_rest(option);
        }
    }
    if (value.empty()) throw data_error();
}

void parse_ack_head(byte_reader& body, chunk::ack& out) {
    out.flow_id = body.read_vlu64();
    if (out.flow_id == 0) throw data_error();
    out.buffer_blocks = body.read_vlu32();
    out.cumulative_ack = body.read_vlu64();
}

void parse_user_data_options(byte_reader& body, chunk::user_data& out) {
    for (;;) {
        const std::uint32_t length = body.read_vlu32();
        if (length == 0) return;
        if (length > body.remaining()) throw data_error();
        byte_reader option = body;
        option.limit(length);
        body.skip(length);
        const std::uint32_t type = option.read_vlu32();
        if (type == 0x00) {
            out.option_flags |= chunk::user_data::metadata_present;
            out.metadata = take_rest(option);
        } else if (type == 0x0A) {
            out.option_flags |= chunk::user_data::return_flow_present;
            out.return_flow_id = option.read_vlu64();
        } else {
            LOG(WARNING) << "Unknown opt type in userdata options: " << type;
            if (type < 0x2000) out.option_flags |= chunk::user_data::mandatory_unknown;
        }
    }
}

void parse_user_data_flags(byte_reader& body, chunk::user_data& out) {
    const std::uint8_t flags = body.read_u8();
    out.has_options = flags & 0x80;
    out.fragment_control = (flags >> 4) & 0x03;
    out.abandon = flags & 0x02;
    out.final = flags & 0x01;
}

void parse_user_data_tail(byte_reader& body, chunk::user_data& out) {
    if (out.has_options) parse_user_data_options(body, out);
    out.data = body.current();
    out.data_length = body.remaining();
}

}  // namespace

byte_reader packet_reader(const std::uint8_t* data, std::uint32_t length) {
    if (length < 2) return byte_reader(data, 0);
    return byte_reader(data + 2, length - 2);
}

void parse_header(byte_reader& reader, packet_header& header) {
    const std::uint8_t flags = reader.read_u8();
    header.time_critical = flags & 0x80;
    header.time_critical_reverse = flags & 0x40;
    header.has_timestamp = flags & 0x08;
    header.has_timestamp_echo = flags & 0x04;
    header.mode = flags & 0x03;
    if (header.has_timestamp) header.timestamp = reader.read_u16();
    if (header.has_timestamp_echo) header.timestamp_echo = reader.read_u16();
}

byte_reader next_chunk(byte_reader& reader, std::uint8_t& type) {
    type = 0;
    if (reader.remaining() < 3) return byte_reader();
    byte_reader peek = reader;
    const std::uint8_t chunk_type = peek.read_u8();
    const std::uint16_t length = peek.read_u16();
    if (chunk_type == 0 || length > peek.remaining()) return byte_reader();
    byte_reader body = peek;
    body.limit(length);
    peek.skip(length);
    reader = peek;
    type = chunk_type;
    return body;
}

void parse_ihello(byte_reader body, chunk::ihello& out) {
    parse_discriminator(body, out.epd_type, out.epd_value);
    out.tag = take_rest(body);
}

void parse_forwarded_ihello(byte_reader body, chunk::forwarded_ihello& out) {
    parse_discriminator(body, out.epd_type, out.epd_value);
    out.reply_address = body.read_address();
    out.tag = take_rest(body);
}

void parse_rhello(byte_reader body, chunk::rhello& out) {
    out.tag_echo = take_prefixed(body);
    out.cookie = take_prefixed(body);
    out.responder_certificate = take_rest(body);
}

void parse_redirect(byte_reader body, chunk::redirect& out) {
    out.tag_echo = take_prefixed(body);
    while (body.remaining() > 0) out.addresses.push_back(body.read_address());
}

void parse_iikeying(byte_reader body, chunk::iikeying& out) {
    out.initiator_session_id = body.read_u32();
    out.cookie_echo = take_prefixed(body);
    out.initiator_certificate = take_prefixed(body);
    out.skic = take_prefixed(body);
    out.signature = take_rest(body);
}

void parse_rikeying(byte_reader body, chunk::rikeying& out) {
    out.responder_session_id = body.read_u32();
    out.skrc = take_prefixed(body);
    out.signature = take_rest(body);
}

void parse_ping(byte_reader body, chunk::bytes& out) { out = take_rest(body); }

void parse_ack_bitmap(byte_reader body, chunk::ack& out, std::uint64_t highest_sent) {
    parse_ack_head(body, out);
    if (out.cumulative_ack > highest_sent) throw data_error();
    const std::uint64_t room = highest_sent - out.cumulative_ack;
    for (std::uint64_t byte_index = 0; body.remaining() > 0; ++byte_index) {
        const std::uint8_t bits = body.read_u8();
        for (unsigned k = 0; k < 8; ++k) {
            if ((bits >> k & 1) == 0) continue;
            const std::uint64_t offset = 2 + 8 * byte_index + k;
            if (offset > room) throw data_error();
            out.received.push_back(out.cumulative_ack + offset);
        }
    }
}

void parse_ack_ranges(byte_reader body, chunk::ack& out, std::uint64_t highest_sent, std::uint64_t acknowledged) {
    parse_ack_head(body, out);
    if (out.cumulative_ack > highest_sent) throw data_error();
    std::uint64_t n = out.cumulative_ack;
    while (body.remaining() > 0) {
        const std::uint64_t holes_minus_one = body.read_vlu32();
        const std::uint64_t received_minus_one = body.read_vlu32();
        // Checked as differences, so neither the bound nor n can wrap.
        if (holes_minus_one + 2 > highest_sent - n) throw data_error();
        n += holes_minus_one + 2;
        if (received_minus_one > highest_sent - n) throw data_error();
        const std::uint64_t last = n + received_minus_one;
        if (last > acknowledged)
            for (std::uint64_t i = std::max(n, acknowledged + 1); i <= last; ++i) out.received.push_back(i);
        n = last;
    }
}

void parse_flow_exception(byte_reader body, chunk::flow_exception& out) {
    out.flow_id = body.read_vlu64();
    out.exception = body.read_vlu32();
}

void parse_buffer_probe(byte_reader body, chunk::buffer_probe& out) { out.flow_id = body.read_vlu64(); }

void parse_user_data(byte_reader body, chunk::user_data& out) {
    parse_user_data_flags(body, out);
    out.flow_id = body.read_vlu64();
    out.sequence = body.read_vlu64();
    out.fsn_offset = body.read_vlu32();
    parse_user_data_tail(body, out);
}

void parse_next_user_data(byte_reader body, chunk::user_data& out) {
    parse_user_data_flags(body, out);
    parse_user_data_tail(body, out);
}

}  // namespace rtmfplib::parser
