#include <gtest/gtest.h>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCodec.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace ui {
namespace {

// PIL writes pictures of many kinds and, beside each, the pixels it decodes
// from it ("<name>.rgba": width, height, then RGBA bytes), so our decoders
// are checked against an independent one.
constexpr const char* kWritePictures = R"(
import sys, struct, numpy
from PIL import Image
d = sys.argv[1]
w, h = 37, 23
rgb = Image.new('RGB', (w, h))
rgb.putdata([(x * 7 % 256, y * 11 % 256, (x + y) * 5 % 256) for y in range(h) for x in range(w)])
smooth = Image.new('RGB', (w, h))
smooth.putdata([(x * 6, y * 10, 128) for y in range(h) for x in range(w)])
rgba = rgb.convert('RGBA')
rgba.putalpha(Image.linear_gradient('L').resize((w, h)))
pal = rgb.convert('P', palette=Image.ADAPTIVE, colors=16)
pal.info['transparency'] = 3
frames = [pal, rgb.transpose(Image.FLIP_LEFT_RIGHT).convert('P', palette=Image.ADAPTIVE)]
def dump(name, image):
    image = image.convert('RGBA')
    with open(d + '/' + name + '.rgba', 'wb') as f:
        f.write(struct.pack('<II', *image.size) + image.tobytes())
rgb.save(d + '/rgb.png'); dump('rgb.png', rgb)
rgba.save(d + '/rgba.png'); dump('rgba.png', rgba)
pal.save(d + '/palette.png', transparency=3); dump('palette.png', Image.open(d + '/palette.png'))
rgb.convert('L').save(d + '/grey.png'); dump('grey.png', Image.open(d + '/grey.png'))
grey = rgb.convert('L')
Image.fromarray(numpy.asarray(grey, dtype=numpy.uint16) * 257).save(d + '/deep.png'); dump('deep.png', grey)
smooth.save(d + '/photo.jpg', quality=95); dump('photo.jpg', Image.open(d + '/photo.jpg'))
smooth.convert('L').save(d + '/grey.jpg', quality=95); dump('grey.jpg', Image.open(d + '/grey.jpg'))
smooth.save(d + '/progressive.jpg', quality=95, progressive=True); dump('progressive.jpg', Image.open(d + '/progressive.jpg'))
frames[0].save(d + '/anim.gif', save_all=True, append_images=frames[1:], transparency=3, duration=100)
dump('anim.gif', Image.open(d + '/anim.gif'))
pal.save(d + '/flat.gif', interlace=False, transparency=3); dump('flat.gif', Image.open(d + '/flat.gif'))
)";

Bitmap readDump(const std::filesystem::path& file) {
    std::string bytes = testsupport::readFile(file);
    if (bytes.size() < 8) return {};
    auto le32 = [&](size_t i) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
        return static_cast<int>(v);
    };
    return Bitmap(le32(0), le32(4), std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
}

TEST(ImageCodec, DecodesWhatPillowWritesAsPillowDoes) {
    testsupport::TempDir dir;
    runPython(kWritePictures, dir.path());
    // JPEG decoders may round their colour conversion differently.
    const std::pair<const char*, int> cases[] = {
        {"rgb.png", 0},   {"rgba.png", 0}, {"palette.png", 0},     {"grey.png", 0}, {"deep.png", 1},
        {"photo.jpg", 3}, {"grey.jpg", 3}, {"progressive.jpg", 3}, {"anim.gif", 0}, {"flat.gif", 0},
    };
    for (auto [name, tolerance] : cases) {
        Bitmap expected = readDump(dir / (std::string(name) + ".rgba"));
        ASSERT_FALSE(expected.empty()) << name;
        auto decoded = ImageCodec::decode(testsupport::readFile(dir / name));
        ASSERT_TRUE(decoded) << name;
        EXPECT_LE(largestDifference(*decoded, expected), tolerance) << name;
    }
}

TEST(ImageCodec, WritesFilesPillowReadsBack) {
    testsupport::TempDir dir;
    auto image = Image::fromBitmap(gradientBitmap(40, 30, true));
    ASSERT_TRUE(image);
    testsupport::writeFile(dir / "out.png", image->pngData());
    testsupport::writeFile(dir / "high.jpg", image->jpegData(0.9));
    testsupport::writeFile(dir / "low.jpg", image->jpegData(0.1));
    std::string report = runPython(R"(
import sys, struct
from PIL import Image
d = sys.argv[1]
for name in ('out.png', 'high.jpg', 'low.jpg'):
    im = Image.open(d + '/' + name)
    print(name, im.format, im.mode, im.size[0], im.size[1])
    im = im.convert('RGBA')
    with open(d + '/' + name + '.rgba', 'wb') as f:
        f.write(struct.pack('<II', *im.size) + im.tobytes())
)",
                                   dir.path());
    EXPECT_NE(report.find("out.png PNG RGBA 40 30"), std::string::npos) << report;
    EXPECT_NE(report.find("high.jpg JPEG RGB 40 30"), std::string::npos) << report;
    EXPECT_EQ(largestDifference(readDump(dir / "out.png.rgba"), *image->bitmap()), 0);

    // The JPEG shows the picture laid over black, close at high quality.
    Bitmap overBlack = *image->bitmap();
    for (int y = 0; y < overBlack.height(); ++y) {
        for (int x = 0; x < overBlack.width(); ++x) {
            Rgba p = overBlack.pixelAt(x, y);
            auto mix = [&](uint8_t c) { return static_cast<uint8_t>((c * p.alpha + 127) / 255); };
            overBlack.setPixel(x, y, {mix(p.red), mix(p.green), mix(p.blue), 255});
        }
    }
    EXPECT_LE(largestDifference(readDump(dir / "high.jpg.rgba"), overBlack), 12);
    EXPECT_LT(testsupport::readFile(dir / "low.jpg").size(), testsupport::readFile(dir / "high.jpg").size());
}

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

TEST(ImageCodec, RefusesDamagedAndOversizedData) {
    auto image = Image::fromBitmap(gradientBitmap(16, 16, false));
    std::string png = image->pngData(), jpeg = image->jpegData(0.8);
    // A PNG header claiming 100000 x 100000 pixels, with a valid checksum.
    std::string huge = ImageCodec::encodePng(Bitmap(1, 1));
    huge.replace(16, 8, std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8));
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"png signature only", png.substr(0, 8)},
        {"png cut in its data", png.substr(0, png.size() / 2)},
        {"png with a broken chunk", png.substr(0, 40) + std::string(30, 'x') + png.substr(70)},
        {"png oversized", huge},
        // Ancillary chunks with bad checksums before IHDR: libpng skips them,
        // the header reader, which lays pages out, finds no size.
        {"png whose first chunk is not IHDR",
         fromHex("89504e470d0a1a0a00000004674c4c4c89504e470d0a1a0a00000004674c4c4c4c504e470d0a1a0a00000004674c4c4c"
                 "89500d470d0a1a0a0000000d4948445200000004000000041000000000dc0a1de10000002c49444154789c63606050d6"
                 "700bc8ac6060d4510971afc95ac2c014a1dae0b122fb0203738bda1acf2b397f009d080b414eaee09a0000000049454e"
                 "44ae4260820a4c4c4c4c4c4c4c4c4c4c4c4c")},
        {"jpeg headers only", jpeg.substr(0, 20)},
        {"jpeg without image data", jpeg.substr(0, 2) + "\xFF\xD9"},
        {"gif header only", std::string("GIF89a\x10\x00\x10\x00", 10)},
        {"gif without colours",
         std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                     29)},
        {"gif screen of 0 pixels", std::string("GIF89a\x00\x00\x00\x00\x00\x00\x00;", 14)},
        {"text", "not a picture at all"},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(ImageCodec::decode(bytes)) << what;
    EXPECT_FALSE(Image::fromData(jpeg.substr(0, 20))) << "a picture must decode, not only its header";
    EXPECT_FALSE(Image::fromPixels(2, 2, std::vector<uint8_t>(15))) << "bytes that do not fill the size";
    EXPECT_FALSE(Image::fromPixels(0, 0, {}));
    EXPECT_EQ(ImageCodec::encodePng(Bitmap()), "");
}

TEST(Image, PixelsKeepTheirSizeScaleAndBytes) {
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8};
    auto frame = Image::fromPixels(3, 2, rgba, 2);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), (Size{1.5, 1}));
    EXPECT_EQ(frame->bitmap()->pixels(), rgba);
    EXPECT_EQ(frame->cost(), 24u);
    EXPECT_EQ(frame->bitmap()->pixelAt(1, 0), (Rgba{0, 255, 0, 128}));
    // Copies made for stretching share the pixels.
    EXPECT_EQ(frame->resizableImage({0, 1, 0, 1})->bitmap(), frame->bitmap());
    auto solid = Image::withColor(Color::rgb(0x22, 0x2e, 0x36), {3, 2});
    EXPECT_EQ(solid->bitmap()->pixelAt(2, 1), (Rgba{0x22, 0x2e, 0x36, 255}));
}

TEST(Image, NamedPicturesDecodeOnFirstUse) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "logo@2x.png", ImageCodec::encodePng(gradientBitmap(8, 6, false)));
    testsupport::writeFile(dir / "only_header.png", ImageCodec::encodePng(Bitmap(4, 4)).substr(0, 33));
    Image::setResourceDirectory(dir.path());
    auto logo = Image::named("logo");
    EXPECT_EQ(logo->size(), (Size{4, 3}));
    EXPECT_EQ(logo->cost(), 0u);
    ASSERT_TRUE(logo->bitmap());
    EXPECT_EQ(logo->bitmap()->width(), 8);
    EXPECT_EQ(logo->cost(), 8u * 6 * 4);
    // A file whose header reads but whose pixels do not still lays out.
    auto broken = Image::named("only_header");
    EXPECT_EQ(broken->size(), (Size{4, 4}));
    EXPECT_FALSE(broken->bitmap());
    EXPECT_FALSE(Image::named("absent")->bitmap());
    Image::setResourceDirectory({});
}

}  // namespace
}  // namespace ui
