#include "platform/ui/PngCodec.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/ui/ImageHeader.h"

namespace ui {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

struct MemoryReader {
    std::string_view bytes;
    size_t offset = 0;
};

[[noreturn]] void failJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Damaged data is reported through the result, not on stderr.
void stayQuiet(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

// libpng's errors jump back here; this frame and libpng's hold no C++
// objects, so a jump skips no destructor. Every kind of PNG comes out as
// 8-bit RGBA with straight alpha: 16-bit samples are cut to their high byte
// (as most readers show them, with no gamma change), palettes, grey and
// transparency chunks are expanded.
bool readPixels(png_structp png, png_infop info, MemoryReader& reader, std::vector<uint8_t>& pixels,
                std::vector<png_bytep>& rows, int& width, int& height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (!Bitmap::sizeAllowed(w, h)) return false;
    int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t stride = static_cast<size_t>(w) * 4;
    if (png_get_rowbytes(png, info) != stride) return false;
    pixels.resize(stride * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + stride * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

png_image emptyImage() {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

}  // namespace

bool PngCodec::matches(std::string_view bytes) { return bytes.substr(0, kSignature.size()) == kSignature; }

std::optional<Bitmap> PngCodec::decode(std::string_view bytes) {
    // A PNG begins with its IHDR chunk. libpng would also read one whose
    // IHDR follows ancillary chunks it skips (those with bad checksums), but
    // pages are laid out with the size ImageHeader reads at the front, and a
    // picture must decode to the size its page was laid out for.
    if (!ImageHeader::png(bytes)) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failJump, stayQuiet);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes};
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    int width = 0, height = 0;
    bool ok = info && readPixels(png, info, reader, pixels, rows, width, height);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) return std::nullopt;
    Bitmap bitmap(width, height, std::move(pixels));
    if (bitmap.empty()) return std::nullopt;
    return bitmap;
}

std::string PngCodec::encode(const Bitmap& bitmap) {
    if (bitmap.empty()) return {};
    png_image image = emptyImage();
    image.width = static_cast<png_uint_32>(bitmap.width());
    image.height = static_cast<png_uint_32>(bitmap.height());
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call only measures.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.pixels().data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bitmap.pixels().data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

}  // namespace ui
