// Writes the JPEG and GIF seeds of the picture decoder targets through
// libjpeg-turbo's and giflib's own encoders (make_seeds.py builds and runs
// it): small pictures of each kind the decoders take apart differently.
//   make_picture_seeds <seeds folder>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

std::filesystem::path gSeeds;

void save(const std::string& target, const std::string& name, const unsigned char* bytes, size_t size) {
    const auto folder = gSeeds / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), size);
}

struct JpegKind {
    const char* name;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive;
    int restartRows;
};

void writeJpeg(const JpegKind& kind, int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = kind.components;
    info.in_color_space = kind.components == 1 ? JCS_GRAYSCALE : kind.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 60, TRUE);
    if (kind.progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = kind.restartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * kind.components);
    while (info.next_scanline < info.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 7 + info.next_scanline * 13);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    save("platform_jpeg", kind.name, out, size);
    jpeg_destroy_compress(&info);
    std::free(out);
}

int appendToString(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

// A screen of 12 x 10 with one frame of 8 x 6 at (2, 3), four colours, the
// last one transparent when a control block says so.
void writeGif(const char* name, bool version89, bool interlaced, bool localColours) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendToString, &error);
    GifColorType colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, version89);
    EGifPutScreenDesc(gif, 12, 10, 2, 0, localColours ? nullptr : map);
    if (version89) {
        GraphicsControlBlock control{};
        control.TransparentColor = 3;
        GifByteType block[4];
        const size_t length = EGifGCBToExtension(&control, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
    }
    EGifPutImageDesc(gif, 2, 3, 8, 6, interlaced, localColours ? map : nullptr);
    for (int y = 0; y < 6; ++y) {
        GifPixelType line[8];
        for (int x = 0; x < 8; ++x) line[x] = static_cast<GifPixelType>((x + y) % 4);
        EGifPutLine(gif, line, 8);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    save("platform_gif", name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_picture_seeds <seeds folder>\n");
        return 2;
    }
    gSeeds = argv[1];
    for (const JpegKind& kind : {JpegKind{"baseline-rgb.jpg", 3, false, 0}, JpegKind{"progressive-rgb.jpg", 3, true, 0},
                                 JpegKind{"grey-restarts.jpg", 1, false, 1}, JpegKind{"cmyk.jpg", 4, false, 0}})
        writeJpeg(kind, 19, 11);
    writeGif("screen-colours.gif", true, false, false);
    writeGif("interlaced-local-colours.gif", true, true, true);
    writeGif("gif87a.gif", false, false, false);
    return 0;
}
