// The chat TCP stream comes from a chat server: any bytes, cut into chunks
// anywhere, must be taken packet by packet within the body bounds, every
// byte handed out, skipped with a line too long to keep, or still held,
// without crashing or reading out of bounds; every body is read as a
// pushed line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Classes/Chat/Core/WNChatPacketReader.h"
#include "Classes/Chat/Model/WNChatMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the chunk size, so splits land everywhere.
    size_t chunk = 1 + data[0] % 64;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    WNChatPacketReader reader;
    size_t handedOut = 0;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        reader.append(stream.substr(at, chunk));
        // A few packets at a time, as the chat service takes them.
        WNChatPacketReader::Result result;
        do {
            result = reader.take({3, 4096}, [&](const WNChatPacketHeader& header, std::string_view body) {
                if (header.bodyLength > WNChatPacketReader::kMaxKeptBody || body.size() != header.bodyLength)
                    std::abort();
                handedOut += WNChatPacket::kHeaderSize + body.size();
                WNChatMessage::fromJSON(nlohmann::json::parse(body, nullptr, false));
            });
        } while (result == WNChatPacketReader::Result::More);
        if (result == WNChatPacketReader::Result::BodyTooLong) {
            if (reader.pending() != 0) std::abort();
            return 0;
        }
        size_t given = std::min(stream.size(), at + chunk);
        if (handedOut + reader.skippedBytes() + reader.pending() != given) std::abort();
    }
    return 0;
}
