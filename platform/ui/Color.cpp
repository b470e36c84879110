#include "platform/ui/Color.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/Hex.h"

namespace ui {

int Color::channelByte(double v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255)); }

Color Color::rgb(int red, int green, int blue, double alpha) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

std::optional<Color> Color::parseHex(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.starts_with('#'))
        text.remove_prefix(1);
    else if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;
    int digits[8] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        digits[i] = foundation::Hex::digitValue(static_cast<unsigned char>(text[i]));
        if (digits[i] < 0) return std::nullopt;
    }
    if (text.size() == 3) {
        return rgb(digits[0] * 17, digits[1] * 17, digits[2] * 17);
    }
    Color c = rgb(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
    if (text.size() == 8) c.alpha = (digits[6] * 16 + digits[7]) / 255.0;
    return c;
}

Color Color::hex(std::string_view text, double alpha) {
    auto parsed = parseHex(text);
    if (!parsed) return clearColor();
    parsed->alpha *= alpha;
    return *parsed;
}

std::string Color::hexString() const {
    char buffer[16];
    if (channelByte(alpha) == 255) {
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channelByte(red), channelByte(green), channelByte(blue));
    } else {
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", channelByte(red), channelByte(green),
                      channelByte(blue), channelByte(alpha));
    }
    return buffer;
}

}  // namespace ui
