#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageHeader.h"

namespace fuzzsupport {

// Pictures come from the network and the disk cache: any bytes the loader
// hands to a decoder (those whose signature it matches) must give a whole
// bitmap within the pixel limit or none, without crashing, reading out of
// bounds or hanging. Where the file's header alone tells the size (PNG,
// GIF), the decoded picture has that size, since pages are laid out with it
// before the pixels are decoded.
struct PictureDecoder {
    bool (*matches)(std::string_view);
    std::optional<ui::Bitmap> (*decode)(std::string_view);
};

inline void DecodePicture(const uint8_t* data, size_t size, PictureDecoder decoder, bool headerTellsSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!decoder.matches(bytes)) return;
    const auto header = ui::ImageHeader::readSize(bytes);
    auto bitmap = decoder.decode(bytes);
    if (!bitmap) return;
    const int width = bitmap->width();
    const int height = bitmap->height();
    if (bitmap->empty() || !ui::Bitmap::sizeAllowed(width, height) ||
        bitmap->pixels().size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        std::abort();
    if (headerTellsSize &&
        (!header || header->width != static_cast<unsigned>(width) || header->height != static_cast<unsigned>(height)))
        std::abort();
    // What the image loader makes of the pixels.
    if (!ui::Image::fromBitmap(std::move(*bitmap))) std::abort();
}

}  // namespace fuzzsupport
