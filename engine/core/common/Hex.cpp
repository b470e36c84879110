#include "engine/core/common/Hex.h"

namespace core::common {

std::string HexEncode(const void* bytes, size_t length, bool upperCase) {
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::string text(length * 2, '\0');
    for (size_t i = 0; i < length; ++i) {
        text[2 * i] = HexDigit(data[i] >> 4, upperCase);
        text[2 * i + 1] = HexDigit(data[i], upperCase);
    }
    return text;
}

}  // namespace core::common
