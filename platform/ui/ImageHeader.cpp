#include "platform/ui/ImageHeader.h"

#include <cstdint>

namespace ui {

namespace {

unsigned byteAt(std::string_view b, size_t i) { return static_cast<unsigned char>(b[i]); }
unsigned be16(std::string_view b, size_t i) { return byteAt(b, i) << 8 | byteAt(b, i + 1); }
unsigned le16(std::string_view b, size_t i) { return byteAt(b, i) | byteAt(b, i + 1) << 8; }
unsigned be32(std::string_view b, size_t i) { return be16(b, i) << 16 | be16(b, i + 2); }

}  // namespace

std::optional<ImageHeader::PixelSize> ImageHeader::readSize(std::string_view bytes) {
    if (auto s = png(bytes)) return s;
    if (auto s = gif(bytes)) return s;
    return jpeg(bytes);
}

std::optional<ImageHeader::PixelSize> ImageHeader::png(std::string_view b) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (b.size() < 24 || b.substr(0, 8) != kSignature || b.substr(12, 4) != "IHDR") return std::nullopt;
    unsigned w = be32(b, 16), h = be32(b, 20);
    if (w == 0 || h == 0) return std::nullopt;
    return PixelSize{w, h};
}

std::optional<ImageHeader::PixelSize> ImageHeader::gif(std::string_view b) {
    if (b.size() < 10 || (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a")) return std::nullopt;
    unsigned w = le16(b, 6), h = le16(b, 8);
    if (w == 0 || h == 0) return std::nullopt;
    return PixelSize{w, h};
}

std::optional<ImageHeader::PixelSize> ImageHeader::jpeg(std::string_view b) {
    if (b.size() < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) return std::nullopt;
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (byteAt(b, i) != 0xFF) return std::nullopt;
        unsigned marker = byteAt(b, i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            i += 2;
            continue;
        }
        unsigned length = be16(b, i + 2);
        if (length < 2 || i + 2 + length > b.size()) return std::nullopt;
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 7) return std::nullopt;
            unsigned h = be16(b, i + 5), w = be16(b, i + 7);
            if (w == 0 || h == 0) return std::nullopt;
            return PixelSize{w, h};
        }
        i += 2 + length;
    }
    return std::nullopt;
}

}  // namespace ui
