#include "engine/core/supernode/WebSocketFrame.h"

#include <random>

#include "engine/core/common/Base64.h"
#include "engine/core/common/ByteOrder.h"
#include "engine/core/common/SHA1.h"

namespace core::supernode {

namespace {

constexpr uint8_t kFinalBit = 0x80;
constexpr uint8_t kMaskBit = 0x80;
constexpr uint8_t kLength16 = 126;
constexpr uint8_t kLength64 = 127;
constexpr const char* kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string EscapeLineBreaks(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char ch : text) {
        if (ch == '\r') {
            escaped += "\\r";
        } else if (ch == '\n') {
            escaped += "\\n";
        } else {
            escaped.push_back(ch);
        }
    }
    return escaped;
}

}  // namespace

WebSocketFrame::Status WebSocketFrame::Decode(const uint8_t* data, size_t size, uint64_t maxPayload,
                                              Header& header) {
    if (size < 2) return Status::kNeedMore;
    header.final = (data[0] & kFinalBit) != 0;
    header.opcode = data[0] & 0x0F;
    header.masked = (data[1] & kMaskBit) != 0;
    const uint8_t lengthCode = data[1] & 0x7F;
    const size_t lengthBytes = lengthCode == kLength16 ? 2 : lengthCode == kLength64 ? 8 : 0;
    header.headerSize = 2 + lengthBytes + (header.masked ? 4 : 0);
    if (size < header.headerSize) return Status::kNeedMore;
    if (lengthCode == kLength16) {
        header.payloadSize = common::ReadBigEndian16(data + 2);
    } else if (lengthCode == kLength64) {
        // A length with the top bit set is no valid length; it is above any
        // limit, so the check below refuses it before any sum can overflow.
        header.payloadSize = common::ReadBigEndian64(data + 2);
    } else {
        header.payloadSize = lengthCode;
    }
    if (header.masked) {
        for (int i = 0; i < 4; ++i) header.mask[i] = data[2 + lengthBytes + i];
    }
    if (header.payloadSize > maxPayload) return Status::kTooLong;
    if (size - header.headerSize < header.payloadSize) return Status::kNeedMore;
    return Status::kComplete;
}

void WebSocketFrame::Unmask(const Header& header, char* payload) {
    if (!header.masked) return;
    for (uint64_t i = 0; i < header.payloadSize; ++i) {
        payload[i] = static_cast<char>(payload[i] ^ header.mask[i % 4]);
    }
}

std::string WebSocketFrame::Encode(bool binary, const char* data, size_t size, const uint8_t* maskKey) {
    uint8_t head[14];
    head[0] = kFinalBit | (binary ? kOpBinary : kOpText);
    const uint8_t maskBit = maskKey ? kMaskBit : 0;
    size_t headSize = 2;
    if (size <= 125) {
        head[1] = maskBit | static_cast<uint8_t>(size);
    } else if (size <= 65535) {
        head[1] = maskBit | kLength16;
        common::WriteBigEndian16(head + 2, static_cast<uint16_t>(size));
        headSize = 4;
    } else {
        head[1] = maskBit | kLength64;
        common::WriteBigEndian64(head + 2, size);
        headSize = 10;
    }
    std::string frame;
    frame.reserve(headSize + (maskKey ? 4 : 0) + size);
    frame.append(reinterpret_cast<const char*>(head), headSize);
    if (!maskKey) return frame.append(data, size);
    frame.append(reinterpret_cast<const char*>(maskKey), 4);
    const size_t payloadStart = frame.size();
    frame.append(data, size);
    for (size_t i = 0; i < size; ++i) {
        frame[payloadStart + i] = static_cast<char>(frame[payloadStart + i] ^ maskKey[i % 4]);
    }
    return frame;
}

std::string WebSocketFrame::AcceptValue(const std::string& clientKey) {
    common::SHA1 sha1;
    sha1.Compute(clientKey + kAcceptGuid);
    return common::Base64Encode(sha1.GetDigest(), common::SHA1::kDigestSize);
}

std::string WebSocketFrame::HeaderLines(const std::map<std::string, std::string>& headers) {
    std::string lines;
    for (const auto& [name, value] : headers) {
        lines += EscapeLineBreaks(name) + ": " + EscapeLineBreaks(value) + "\r\n";
    }
    return lines;
}

void WebSocketFrame::RandomBytes(uint8_t* output, size_t size) {
    // Seeded once per thread from the system's entropy.
    thread_local std::mt19937 generator{std::random_device{}()};
    for (size_t i = 0; i < size; ++i) output[i] = static_cast<uint8_t>(generator());
}

}  // namespace core::supernode
