#include "messages.h"

#include <cstring>

#include "amfvalues.h"
#include "stream_put.h"

namespace rtmfplib::amf_message {

namespace {

void decode_head(byte_reader& reader, amf_msg_base& message, std::uint8_t type, bool skips_byte) {
    if (reader.read_u8() != type) throw amf::deserialize_fail();
    message.timestamp = reader.read_u32();
    if (skips_byte) reader.read_u8();  // reserved; its value is not checked
    amf::amf0_string name;
    name.amf0_deserialize(reader);
    message.name = name.get();
}

void decode_transaction(byte_reader& reader, amf_callback_msg& message) {
    amf::amf_number id;
    id.amf0_deserialize(reader);
    std::memcpy(message.transaction_id.data(), &id.value, 8);
}

void encode_head(std::streambuf& out, const amf_msg_base& message, std::uint8_t type, bool skips_byte) {
    stream_put_u8(out, type);
    stream_put_u32(out, message.timestamp);
    if (skips_byte) stream_put_u8(out, 0x00);
    amf::amf0_string(message.name).amf0_serialize(out);
}

void encode_transaction(std::streambuf& out, const amf_callback_msg& message) {
    stream_put_u8(out, 0x00);
    out.sputn(reinterpret_cast<const char*>(message.transaction_id.data()), 8);
}

}  // namespace

void amf_msg_type20::decode(byte_reader& reader) {
    decode_head(reader, *this, 0x14, false);
    decode_transaction(reader, *this);
}

void amf_msg_type20::encode(std::streambuf& out) const {
    encode_head(out, *this, 0x14, false);
    encode_transaction(out, *this);
}

void amf_msg_type17::decode(byte_reader& reader) {
    decode_head(reader, *this, 0x11, true);
    decode_transaction(reader, *this);
}

void amf_msg_type17::encode(std::streambuf& out) const {
    encode_head(out, *this, 0x11, true);
    encode_transaction(out, *this);
}

void amf_msg_type15::decode(byte_reader& reader) { decode_head(reader, *this, 0x0F, true); }

void amf_msg_type15::encode(std::streambuf& out) const { encode_head(out, *this, 0x0F, true); }

}  // namespace rtmfplib::amf_message
