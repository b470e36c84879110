#pragma once
#include <cstdint>
#include <exception>

#include "byte_writer.h"
#include "chunk_records.h"
#include "packet_header.h"

// Writing a plain packet: the header, then chunks, each body written into a
// sub-writer behind room for its type and length.
namespace rtmfplib::generate {

class generator_fail : public std::exception {
public:
    const char* what() const noexcept override { return "Fail while generating"; }
};

// The plain packet's data area holds this many bytes.
constexpr std::uint32_t packet_data_size = 2048;

// A writer over a packet's data area: a new packet from offset 2 (behind the
// checksum), or, appending, from its current length. Either way it ends at
// the data area's end.
byte_writer packet_writer(std::uint8_t* data, std::uint32_t current_length, bool append);

void put_header(byte_writer& writer, const packet_header& header);

byte_writer chunk_body_writer(const byte_writer& writer);
// Writes the chunk's type and length in front of its body and moves writer
// past the body.
void close_chunk(byte_writer& writer, std::uint8_t type, const byte_writer& body);

std::uint32_t option_size(std::uint32_t length_after_length);
void put_option(byte_writer& writer, std::uint32_t type, const chunk::bytes& value);

void put_ihello(byte_writer& writer, const chunk::ihello& record);
void put_forwarded_ihello(byte_writer& writer, const chunk::forwarded_ihello& record);
void put_rhello(byte_writer& writer, const chunk::rhello& record);
void put_redirect(byte_writer& writer, const chunk::redirect& record);
void put_iikeying(byte_writer& writer, const chunk::iikeying& record);
void put_rikeying(byte_writer& writer, const chunk::rikeying& record);
void put_ping(byte_writer& writer, const chunk::bytes& message);
// The Ranges form (0x51), cut to the writer's room.
void put_ack(byte_writer& writer, const chunk::ack& record);
void put_flow_exception(byte_writer& writer, const chunk::flow_exception& record);
// next: Next User Data, without flow id, sequence number and offset.
void put_user_data(byte_writer& writer, const chunk::user_data& record, bool next);

}  // namespace rtmfplib::generate
