#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// An sRGB colour; every channel is 0..1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static Color rgb(int red, int green, int blue, double alpha = 1.0);
    static Color withWhite(double white, double alpha = 1.0) { return {white, white, white, alpha}; }

    // "#rrggbb", "#rrggbbaa", "#rgb", with or without '#' or "0x"; null when
    // the text is not one of these.
    static std::optional<Color> parseHex(std::string_view text);
    // As parseHex, the text's alpha times the one given; a malformed text gives clear,
    // so a bad colour in a settings file shows nothing instead of black.
    static Color hex(std::string_view text, double alpha = 1.0);

    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color yellowColor() { return {1, 1, 0, 1}; }
    static Color orangeColor() { return {1, 0.5, 0, 1}; }

    Color withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }
    bool isClear() const { return alpha == 0; }
    // "#rrggbb", or "#rrggbbaa" when not opaque.
    std::string hexString() const;
    // A channel (clamped to 0...1) in the 0...255 of a byte, rounded.
    static int channelByte(double channel);

    bool operator==(const Color&) const = default;
};

}  // namespace ui
