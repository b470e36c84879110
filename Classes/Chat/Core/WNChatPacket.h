#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The chat TCP protocol's packet: a 24-byte big-endian header (command,
// body length, session id; a join reply carries the new session id at
// offset 12) followed by a JSON body.
struct WNChatPacketHeader {
    uint16_t command = 0;
    uint16_t reserved0 = 0;
    uint32_t bodyLength = 0;
    uint32_t sessionId = 0;
    uint32_t reserved12 = 0;
    uint32_t reserved16 = 0;
    uint16_t reserved20 = 0;
    uint16_t reserved22 = 0;
};

class WNChatPacket {
public:
    static constexpr size_t kHeaderSize = 24;
    // The largest body a peer may announce; a longer one ends the connection.
    static constexpr uint32_t kMaxBodyLength = 1u << 20;

    enum Command : uint16_t { kHeartbeat = 1, kJoin = 261, kJoinReply = 262, kMessage = 1025 };

    // headerConvertToDataWithStruct / headerConvertToStructWithData.
    static std::string encodeHeader(const WNChatPacketHeader& header);
    // All fields 0 for fewer than 24 bytes; otherwise the first 24 bytes.
    static WNChatPacketHeader decodeHeader(std::string_view bytes);
    // A whole packet: the header with the body's length, then the body.
    static std::string make(uint16_t command, uint32_t sessionId, std::string_view body = {});
};
