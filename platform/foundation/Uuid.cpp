#include "platform/foundation/Uuid.h"

#include <random>

namespace foundation {

std::string makeUuidString() {
    std::random_device device;
    std::mt19937_64 random(device());
    const char* digits = "0123456789ABCDEF";
    std::string uuid;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
        int nibble = static_cast<int>(random() & 15);
        if (i == 12) nibble = 4;                 // version 4
        if (i == 16) nibble = 8 | (nibble & 3);  // variant 10xx
        uuid += digits[nibble];
    }
    return uuid;
}

}  // namespace foundation
