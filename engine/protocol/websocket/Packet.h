#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/protocol/base/Message.h"

namespace protocol::websocket {

// What two websocket peers exchange: every binary websocket message between
// them holds exactly one packet. Big-endian, with no magic, version or
// overall length (the websocket message gives the length):
//   type(4) R(4) R×range(14) Q(4) Q×request(14) P(4) P×(response(14)+data)
//   S(4) S×(length(4)+text)
// Requests lose their urgent flag and segment id on the wire, responses their
// segment id and piece key; a decoded record has segment id -1.
class Packet {
public:
    // Largest count of any list a peer may send.
    static constexpr uint32_t kMaxRecords = 10000;
    // Largest response data or text a peer may send (bytes).
    static constexpr uint32_t kMaxDataLength = 10239999;
    static constexpr size_t kRecordSize = 14;

    Packet();
    virtual ~Packet();

    // Replaces out by the encoding; returns its length. Applies no limits.
    static size_t Encode(uint32_t type, const base::Message& message, const std::vector<std::string>& texts,
                         std::string& out);
    // Fills the outputs from the front of bytes as far as they are complete
    // and within the limits; returns the bytes consumed. A count refused at
    // the very end of the bytes is counted as consumed, so the count alone
    // does not tell a whole packet: the member form does. Never reads beyond
    // length.
    static size_t Decode(const uint8_t* bytes, size_t length, uint32_t& type, base::Message& message,
                         std::vector<std::string>& texts);
    // Decodes into this packet's members and sets complete.
    size_t Decode(const uint8_t* bytes, size_t length);
    // The last Decode read every list whole and stopped at the end of the bytes.
    bool IsComplete() const { return complete_; }

    uint32_t type = 0;  // 0 in every packet the engine sends; not interpreted
    base::Message message;
    std::vector<std::string> texts;  // peer URLs of the peer-list packet

private:
    static size_t DecodeParts(const uint8_t* bytes, size_t length, uint32_t& type, base::Message& message,
                              std::vector<std::string>& texts, bool& whole);

    bool complete_ = false;
};

}  // namespace protocol::websocket
