#include "platform/ui/ImageCodec.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GifDecoder.h"
#include "platform/ui/JpegCodec.h"
#include "platform/ui/PngCodec.h"

namespace ui {

std::optional<Bitmap> ImageCodec::decode(std::string_view bytes) {
    if (PngCodec::matches(bytes)) return PngCodec::decode(bytes);
    if (JpegCodec::matches(bytes)) return JpegCodec::decode(bytes);
    if (GifDecoder::matches(bytes)) return GifDecoder::decode(bytes);
    return std::nullopt;
}

std::string ImageCodec::encodePng(const Bitmap& bitmap) { return PngCodec::encode(bitmap); }

std::string ImageCodec::encodeJpeg(const Bitmap& bitmap, double quality) {
    double q = std::isnan(quality) ? 0 : std::clamp(quality, 0.0, 1.0);
    return JpegCodec::encode(bitmap, static_cast<int>(std::lround(q * 100)));
}

}  // namespace ui
