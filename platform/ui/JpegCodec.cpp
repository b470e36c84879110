#include "platform/ui/JpegCodec.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>

namespace ui {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return; ours jumps back to the reader or writer below.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

// Damaged data is reported through the result, not on stderr.
void stayQuiet(j_common_ptr) {}

jpeg_error_mgr* installErrors(ErrorManager& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOut;
    errors.base.output_message = stayQuiet;
    return &errors.base;
}

struct Decoded {
    int width = 0;
    int height = 0;
    bool cmyk = false;
    bool adobeInverted = false;
};

// The jumps land here; this frame and libjpeg's hold no C++ objects, so a
// jump skips no destructor.
bool readPixels(jpeg_decompress_struct& info, ErrorManager& errors, std::string_view bytes,
                std::vector<uint8_t>& pixels, Decoded& decoded) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!Bitmap::sizeAllowed(info.image_width, info.image_height)) return false;
    decoded.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    decoded.adobeInverted = info.saw_Adobe_marker;
    // CMYK comes out as four bytes too and is turned into RGB afterwards.
    info.out_color_space = decoded.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    decoded.width = static_cast<int>(info.output_width);
    decoded.height = static_cast<int>(info.output_height);
    size_t stride = static_cast<size_t>(decoded.width) * 4;
    pixels.resize(stride * static_cast<size_t>(decoded.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

void cmykToRgba(std::vector<uint8_t>& pixels, bool inverted) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        unsigned c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        // Adobe files store the inks inverted.
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        pixels[i] = static_cast<uint8_t>(c * k / 255);
        pixels[i + 1] = static_cast<uint8_t>(m * k / 255);
        pixels[i + 2] = static_cast<uint8_t>(y * k / 255);
        pixels[i + 3] = 255;
    }
}

bool writePixels(jpeg_compress_struct& info, ErrorManager& errors, const Bitmap& bitmap, int quality,
                 unsigned char** out, unsigned long* size) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBX;  // the fourth byte is skipped
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(bitmap.row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// What an opaque picture of these pixels shows: each colour over black.
Bitmap overBlack(const Bitmap& bitmap) {
    Bitmap opaque = bitmap;
    auto& p = opaque.pixels();
    for (size_t i = 0; i + 3 < p.size(); i += 4) {
        unsigned a = p[i + 3];
        for (size_t c = 0; c < 3; ++c) p[i + c] = static_cast<uint8_t>((p[i + c] * a + 127) / 255);
        p[i + 3] = 255;
    }
    return opaque;
}

}  // namespace

bool JpegCodec::matches(std::string_view bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

std::optional<Bitmap> JpegCodec::decode(std::string_view bytes) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = installErrors(errors);
    jpeg_create_decompress(&info);
    std::vector<uint8_t> pixels;
    Decoded decoded;
    bool ok = readPixels(info, errors, bytes, pixels, decoded);
    jpeg_destroy_decompress(&info);
    if (!ok) return std::nullopt;
    if (decoded.cmyk) cmykToRgba(pixels, decoded.adobeInverted);
    Bitmap bitmap(decoded.width, decoded.height, std::move(pixels));
    if (bitmap.empty()) return std::nullopt;
    return bitmap;
}

std::string JpegCodec::encode(const Bitmap& bitmap, int quality) {
    if (bitmap.empty()) return {};
    Bitmap opaque = overBlack(bitmap);
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = installErrors(errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = writePixels(info, errors, opaque, std::clamp(quality, 1, 100), &buffer, &size);
    jpeg_destroy_compress(&info);
    std::string out = ok && buffer ? std::string(reinterpret_cast<const char*>(buffer), size) : std::string();
    std::free(buffer);
    return out;
}

}  // namespace ui
