#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <random>

#include "platform/foundation/Hex.h"

namespace foundation {

std::string makeUuidString() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const uint64_t word = random();
        for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4: random
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the RFC 4122 variant
    std::string uuid;
    uuid.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
        Hex::append(uuid, bytes[i], true);
    }
    return uuid;
}

}  // namespace foundation
