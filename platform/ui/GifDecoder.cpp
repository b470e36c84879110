#include "platform/ui/GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ui {

namespace {

struct MemoryReader {
    std::string_view bytes;
    size_t offset = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    size_t count = std::min(static_cast<size_t>(std::max(length, 0)), reader->bytes.size() - reader->offset);
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
    return static_cast<int>(count);
}

// Rows of an interlaced frame arrive in four passes.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
    }
    return rows;
}

std::optional<Bitmap> drawFrame(GifFileType& gif, int transparentIndex) {
    const GifImageDesc& frame = gif.Image;
    const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif.SColorMap;
    if (!colors || !Bitmap::sizeAllowed(frame.Width, frame.Height)) return std::nullopt;
    Bitmap canvas(gif.SWidth, gif.SHeight);
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    for (int y : rowOrder(frame.Height, frame.Interlace)) {
        if (DGifGetLine(&gif, line.data(), frame.Width) == GIF_ERROR) return std::nullopt;
        for (int x = 0; x < frame.Width; ++x) {
            int index = line[static_cast<size_t>(x)];
            if (index == transparentIndex || index >= colors->ColorCount) continue;
            const GifColorType& c = colors->Colors[index];
            // Parts of the frame outside the screen are dropped by setPixel.
            canvas.setPixel(frame.Left + x, frame.Top + y, {c.Red, c.Green, c.Blue, 255});
        }
    }
    return canvas;
}

// Reads records up to the first image, keeping its transparent colour from
// the graphics control extension before it.
std::optional<Bitmap> firstFrame(GifFileType& gif) {
    if (!Bitmap::sizeAllowed(gif.SWidth, gif.SHeight)) return std::nullopt;
    int transparentIndex = NO_TRANSPARENT_COLOR;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(&gif, &type) == GIF_ERROR) return std::nullopt;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(&gif) == GIF_ERROR) return std::nullopt;
            return drawFrame(gif, transparentIndex);
        }
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(&gif, &code, &block) == GIF_ERROR) return std::nullopt;
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            transparentIndex = control.TransparentColor;
        }
        while (block) {
            if (DGifGetExtensionNext(&gif, &block) == GIF_ERROR) return std::nullopt;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    return std::nullopt;
}

}  // namespace

bool GifDecoder::matches(std::string_view bytes) {
    return bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a";
}

std::optional<Bitmap> GifDecoder::decode(std::string_view bytes) {
    MemoryReader reader{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (!gif) return std::nullopt;
    auto bitmap = firstFrame(*gif);
    DGifCloseFile(gif, &error);
    return bitmap;
}

}  // namespace ui
