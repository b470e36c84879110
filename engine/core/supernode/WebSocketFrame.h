#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace core::supernode {

// The websocket wire format shared by the client and the server connection:
// frame headers, masking, the handshake's accept value and its extra header
// lines. Multi-byte numbers are big-endian.
class WebSocketFrame {
public:
    static constexpr uint8_t kOpContinuation = 0;
    static constexpr uint8_t kOpText = 1;
    static constexpr uint8_t kOpBinary = 2;
    static constexpr uint8_t kOpClose = 8;
    // Largest frame payload, joined message or send queue (bytes).
    static constexpr uint64_t kMaxMessageSize = 67108864;
    // Largest handshake head (bytes).
    static constexpr size_t kMaxHeaderSize = 102400;
    // Bytes received or written at a time.
    static constexpr size_t kIoSize = 10240;

    enum class Status {
        kComplete,  // header and payload are all there
        kNeedMore,  // wait for more bytes
        kTooLong,   // the announced payload is above the limit
    };

    // One decoded header.
    struct Header {
        bool final = false;
        uint8_t opcode = 0;
        bool masked = false;
        uint8_t mask[4] = {};
        size_t headerSize = 0;
        uint64_t payloadSize = 0;

        uint64_t FrameSize() const { return headerSize + payloadSize; }
    };

    // Reads the frame at the front of data. The length is judged against
    // maxPayload as soon as the header is in, before any payload is waited
    // for, so a peer cannot make us hold more than that.
    static Status Decode(const uint8_t* data, size_t size, uint64_t maxPayload, Header& header);
    // XORs the payload with the header's key (nothing when unmasked).
    static void Unmask(const Header& header, char* payload);
    // One final text or binary frame, the length in its shortest form; masked
    // with maskKey when it is given (clients), plain otherwise (servers).
    static std::string Encode(bool binary, const char* data, size_t size, const uint8_t* maskKey);
    // Base64 of the SHA-1 of the client's key and the protocol's GUID.
    static std::string AcceptValue(const std::string& clientKey);
    // "name: value\r\n" per entry in key order; carriage returns and line
    // feeds inside become the two characters "\r" and "\n", so no entry can
    // end its line early or add one.
    static std::string HeaderLines(const std::map<std::string, std::string>& headers);
    // Random bytes for masking keys and handshake keys.
    static void RandomBytes(uint8_t* output, size_t size);
};

}  // namespace core::supernode
