#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/Numbers.h"

namespace demo {

// A port number from a text that is wholly decimal digits of 0 to 65535;
// nothing for anything else ("abc", "80abc", " 80", "+80", "99999"), so a
// port is never read as some other one.
inline std::optional<uint16_t> portFromText(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto digits = foundation::digitsFromText(text);
    return digits ? foundation::narrowInteger<uint16_t>(*digits) : std::nullopt;
}

}  // namespace demo
