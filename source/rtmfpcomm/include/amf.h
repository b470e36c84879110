#pragma once
#include <cstdint>
#include <streambuf>
#include <string>

#include "amfvalues.h"

// The codec's shared routines: marker tests, the readers and writers of
// container members, and UTF-8 text.
namespace rtmfplib::amf {

bool amf0_marker_fits(const byte_reader& reader, const amf_type_base& value);
bool amf3_marker_fits(const byte_reader& reader, const amf_type_base& value);

void amf0_deserialize_value(byte_reader& reader, amf_value_pool& pool, amf_value_slot& slot);
void amf0_serialize_value(std::streambuf& out, amf_value_pool& pool, const amf_value_slot& slot);
void amf3_deserialize_value(byte_reader& reader, amf_value_pool& pool, amf_value_slot& slot);
void amf3_serialize_value(std::streambuf& out, amf_value_pool& pool, const amf_value_slot& slot);

// AMF0 text: a 16-bit length (32-bit for long strings), then the bytes.
amf0_sole_string read_amf0_utf8(byte_reader& reader, bool long_length = false);
void write_amf0_utf8(std::streambuf& out, const std::uint8_t* data, std::uint32_t size);
void write_amf0_utf8(std::streambuf& out, const std::string& text);

// Entry writers shared by the handles and the slot writers.
void amf0_serialize_entry(std::streambuf& out, amf_value_pool& pool, std::int32_t index, bool ecma_array = false);
void amf3_serialize_entry(std::streambuf& out, amf_value_pool& pool, std::int32_t index);

// Reads one object or array payload after its marker (AMF0), numbering it.
std::int32_t amf0_read_object_body(byte_reader& reader, amf_value_pool& pool, std::uint8_t marker);
std::int32_t amf0_read_array_body(byte_reader& reader, amf_value_pool& pool);

}  // namespace rtmfplib::amf
