// Feeds one input to the websocket peers' packet decoder, as a peer's
// websocket message would arrive. Whatever was decoded must encode to a
// packet that decodes in full, and exactly the inputs taken as whole packets
// encode back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/protocol/websocket/Packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using protocol::websocket::Packet;
    Packet packet;
    const size_t consumed = packet.Decode(data, size);
    if (consumed > size) abort();

    std::string again;
    Packet::Encode(packet.type, packet.message, packet.texts, again);
    Packet copy;
    if (copy.Decode(reinterpret_cast<const uint8_t*>(again.data()), again.size()) != again.size()) abort();
    if (packet.IsComplete() != (consumed == size && again.size() == size && memcmp(again.data(), data, size) == 0)) {
        abort();
    }
    return 0;
}
