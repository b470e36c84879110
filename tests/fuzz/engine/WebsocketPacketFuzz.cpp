// Feeds one input to the websocket peers' packet decoder, as a peer's
// websocket message would arrive. A packet that decodes in full must encode
// back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/protocol/websocket/Packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    protocol::websocket::Packet packet;
    const size_t consumed = packet.Decode(data, size);
    if (consumed > size) abort();
    if (consumed == size) {
        std::string again;
        protocol::websocket::Packet::Encode(packet.type, packet.message, packet.texts, again);
        if (again != std::string(reinterpret_cast<const char*>(data), size)) abort();
    }
    return 0;
}
