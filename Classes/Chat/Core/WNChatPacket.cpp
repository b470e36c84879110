#include "Classes/Chat/Core/WNChatPacket.h"

namespace {

void put16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

void put32(std::string& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value >> 16));
    put16(out, static_cast<uint16_t>(value));
}

uint16_t get16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
}

uint32_t get32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(get16(bytes, at)) << 16 | get16(bytes, at + 2);
}

}  // namespace

std::string WNChatPacket::encodeHeader(const WNChatPacketHeader& header) {
    std::string out;
    out.reserve(kHeaderSize);
    put16(out, header.command);
    put16(out, header.reserved0);
    put32(out, header.bodyLength);
    put32(out, header.sessionId);
    put32(out, header.reserved12);
    put32(out, header.reserved16);
    put16(out, header.reserved20);
    put16(out, header.reserved22);
    return out;
}

WNChatPacketHeader WNChatPacket::decodeHeader(std::string_view bytes) {
    WNChatPacketHeader header;
    if (bytes.size() < kHeaderSize) return header;
    header.command = get16(bytes, 0);
    header.reserved0 = get16(bytes, 2);
    header.bodyLength = get32(bytes, 4);
    header.sessionId = get32(bytes, 8);
    header.reserved12 = get32(bytes, 12);
    header.reserved16 = get32(bytes, 16);
    header.reserved20 = get16(bytes, 20);
    header.reserved22 = get16(bytes, 22);
    return header;
}

std::string WNChatPacket::make(uint16_t command, uint32_t sessionId, std::string_view body) {
    WNChatPacketHeader header;
    header.command = command;
    header.bodyLength = static_cast<uint32_t>(body.size());
    header.sessionId = sessionId;
    std::string packet = encodeHeader(header);
    packet.append(body);
    return packet;
}
