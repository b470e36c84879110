#pragma once
#include <cstdint>
#include <exception>

#include "byte_reader.h"
#include "chunk_records.h"
#include "packet_header.h"

// Reading a plain packet: its header, then one chunk body at a time.
namespace rtmfplib::parser {

class data_error : public std::exception {
public:
    const char* what() const noexcept override { return "Unexpected data format"; }
};

// A reader over a plain packet of length bytes from its flags byte on (the 2
// checksum bytes are behind it). A length below 2 gives an empty reader.
byte_reader packet_reader(const std::uint8_t* data, std::uint32_t length);

void parse_header(byte_reader& reader, packet_header& header);

// The body of the next chunk and its type; type 0 (and an empty body) when
// the packet has ended: fewer than 3 bytes left, a type-0 chunk, or a chunk
// that claims more bytes than are left (the 0xFF padding ends this way).
byte_reader next_chunk(byte_reader& reader, std::uint8_t& type);

void parse_ihello(byte_reader body, chunk::ihello& out);
void parse_forwarded_ihello(byte_reader body, chunk::forwarded_ihello& out);
void parse_rhello(byte_reader body, chunk::rhello& out);
void parse_redirect(byte_reader body, chunk::redirect& out);
void parse_iikeying(byte_reader body, chunk::iikeying& out);
void parse_rikeying(byte_reader body, chunk::rikeying& out);
// Ping and Ping Reply.
void parse_ping(byte_reader body, chunk::bytes& out);
// An acknowledgement may name only sequence numbers up to highest_sent (the
// highest the flow has sent); anything beyond fails the chunk before it is
// expanded, so a peer's counts cannot make the list grow without bound.
// Numbers at or below acknowledged (what the flow has already seen
// acknowledged) tell nothing new and get no entry, so a range reaching far
// below what is in flight costs no more than what is in flight.
void parse_ack_bitmap(byte_reader body, chunk::ack& out, std::uint64_t highest_sent);
void parse_ack_ranges(byte_reader body, chunk::ack& out, std::uint64_t highest_sent, std::uint64_t acknowledged = 0);
void parse_flow_exception(byte_reader body, chunk::flow_exception& out);
void parse_buffer_probe(byte_reader body, chunk::buffer_probe& out);
void parse_user_data(byte_reader body, chunk::user_data& out);
void parse_next_user_data(byte_reader body, chunk::user_data& out);

}  // namespace rtmfplib::parser
