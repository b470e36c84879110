#include <gtest/gtest.h>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class UtilityPicturesTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override { apptest::resetAppState(); }

    std::shared_ptr<ui::Image> load(const std::string& name) {
        auto image = ui::Image::fromData(testsupport::readFile(dir / name));
        EXPECT_TRUE(image) << name;
        return image;
    }

    testsupport::TempDir dir;
};

// A real photo-like PNG (busy, with an alpha channel) for the blur to work on.
constexpr const char* kWriteSource = R"(
import sys, numpy
from PIL import Image
d = sys.argv[1]
rng = numpy.random.default_rng(7)
pixels = rng.integers(0, 256, size=(48, 64, 4), dtype=numpy.uint8)
pixels[10:30, 5:40] = (0, 207, 209, 255)
pixels[..., 3] = numpy.maximum(pixels[..., 3], 96)
Image.fromarray(pixels, 'RGBA').save(d + '/source.png')
)";

// Reads each "blur-<box>.png" and compares it with a box blur of the source
// computed here: edges extended, the mean of the box, rounded.
constexpr const char* kCompareBlur = R"(
import sys, glob, numpy
from PIL import Image
d = sys.argv[1]
src = numpy.asarray(Image.open(d + '/source.png').convert('RGBA')).astype(numpy.float64)
for path in sorted(glob.glob(d + '/blur-*.png')):
    box = int(path.rsplit('-', 1)[1].split('.')[0])
    r = box // 2
    padded = numpy.pad(src, ((r, r), (r, r), (0, 0)), mode='edge')
    total = numpy.zeros_like(src)
    for dy in range(box):
        for dx in range(box):
            total += padded[dy:dy + src.shape[0], dx:dx + src.shape[1]]
    expected = numpy.floor(total / (box * box) + 0.5)
    ours = Image.open(path)
    got = numpy.asarray(ours.convert('RGBA')).astype(numpy.float64)
    print(box, ours.size[0], ours.size[1], int(numpy.abs(got - expected).max()))
)";

TEST_F(UtilityPicturesTest, BlurMatchesAnIndependentBoxBlur) {
    ui::runPython(kWriteSource, dir.path());
    auto source = load("source.png");
    ASSERT_TRUE(source);
    // Level to box size: the level's hundredths, made odd and one less.
    const std::pair<double, int> levels[] = {{0.5, 49}, {0.11, 9}, {0.1, 9}, {0.04, 3}, {1.7, 49}};
    for (auto [level, box] : levels) {
        auto blurred = WNUtitiesMethod::blurryImage(source, level);
        ASSERT_TRUE(blurred) << level;
        EXPECT_EQ(blurred->size(), source->size());
        testsupport::writeFile(dir / ("blur-" + std::to_string(box) + ".png"), blurred->pngData());
    }
    std::string report = ui::runPython(kCompareBlur, dir.path());
    for (const char* expected : {"3 64 48 ", "9 64 48 ", "49 64 48 "}) {
        auto line = report.find(expected);
        ASSERT_NE(line, std::string::npos) << report;
        int difference = std::stoi(report.substr(line + std::string(expected).size()));
        EXPECT_LE(difference, 1) << "box " << expected << "\n" << report;
    }
    EXPECT_FALSE(WNUtitiesMethod::blurryImage(nullptr, 0.5));
    EXPECT_FALSE(WNUtitiesMethod::blurryImage(std::make_shared<ui::Image>("absent", ui::Size{4, 4}), 0.5));
}

// Noise at the size asked, padded with a text chunk to exactly the bytes asked.
constexpr const char* kWriteSizedPictures = R"(
import sys, numpy
from PIL import Image, PngImagePlugin
d = sys.argv[1]
rng = numpy.random.default_rng(3)
Image.fromarray(rng.integers(0, 256, size=(480, 640, 3), dtype=numpy.uint8)).save(d + '/wide.png')
small = Image.fromarray(rng.integers(0, 256, size=(60, 60, 3), dtype=numpy.uint8))
def padded(target):
    pad = 0
    while True:
        info = PngImagePlugin.PngInfo()
        info.add_text('c', 'x' * pad)
        small.save(d + '/p.png', pnginfo=info)
        size = len(open(d + '/p.png', 'rb').read())
        if size == target:
            return
        pad += target - size
padded(15001)
)";

TEST_F(UtilityPicturesTest, ScaledJpegAndCompressedWidthAreWhatReadersSee) {
    ui::runPython(kWriteSizedPictures, dir.path());
    std::string shared = testsupport::readFile(dir / "p.png");
    ASSERT_EQ(shared.size(), 15001u);
    auto picture = ui::Image::fromData(shared);
    ASSERT_TRUE(picture);
    // Over 15000 bytes, the share panel sends the picture redrawn at 100 x 100.
    std::string jpeg = WNUtitiesMethod::dataWithImage(picture, {100, 100});
    testsupport::writeFile(dir / "shared.jpg", jpeg);
    auto narrow = WNUtitiesMethod::imageCompressForWidth(load("wide.png"), 320);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->size(), (ui::Size{320, 240}));
    testsupport::writeFile(dir / "narrow.png", narrow->pngData());
    auto stretched = WNUtitiesMethod::dataWithImage(load("wide.png"), {50, 200});  // aspect not kept
    testsupport::writeFile(dir / "stretched.jpg", stretched);

    std::string kind;
    ASSERT_EQ(testsupport::runCommand("file -b '" + (dir / "shared.jpg").string() + "'", &kind), 0);
    EXPECT_EQ(kind.rfind("JPEG image data", 0), 0u) << kind;
    std::string sizes = ui::runPython(R"(
import sys
from PIL import Image
d = sys.argv[1]
for name in ('shared.jpg', 'narrow.png', 'stretched.jpg'):
    im = Image.open(d + '/' + name)
    print(name, im.format, im.size[0], im.size[1])
)",
                                      dir.path());
    EXPECT_NE(sizes.find("shared.jpg JPEG 100 100"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("narrow.png PNG 320 240"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("stretched.jpg JPEG 50 200"), std::string::npos) << sizes;

    EXPECT_EQ(WNUtitiesMethod::dataWithImage(nullptr, {100, 100}), "");
    EXPECT_EQ(WNUtitiesMethod::dataWithImage(picture, {0, 100}), "");
    EXPECT_FALSE(WNUtitiesMethod::imageCompressForWidth(picture, 0));
}

TEST_F(UtilityPicturesTest, ViewImagesAndTheScreenShotDrawTheTree) {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 50, 30});
    view->setBackgroundColor(ui::Color::hex("#00cfd1"));
    auto image = WNUtitiesMethod::imageFromView(*view);
    ASSERT_TRUE(image);
    double scale = ui::Screen::main().scale();
    EXPECT_EQ(image->size(), (ui::Size{50, 30}));
    EXPECT_EQ(image->bitmap()->width(), int(50 * scale));
    EXPECT_EQ(image->bitmap()->pixelAt(3, 3), (ui::Rgba{0x00, 0xcf, 0xd1, 255}));
    // An opaque view's picture has no transparency; another keeps its clear parts.
    auto clear = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    EXPECT_EQ(WNUtitiesMethod::imageFromView(*clear)->bitmap()->pixelAt(1, 1), (ui::Rgba{0, 0, 0, 255}));
    clear->setOpaque(false);
    EXPECT_EQ(WNUtitiesMethod::imageFromView(*clear)->bitmap()->pixelAt(1, 1).alpha, 0);

    EXPECT_FALSE(WNUtitiesMethod::getScreenShot()) << "no key window yet";
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 1024, 768});
    window->setBackgroundColor(ui::Color::hex("#222e36"));
    auto strip = std::make_shared<ui::View>(ui::Rect{0, 700, 1024, 68});
    strip->setBackgroundColor(ui::Color::whiteColor());
    window->addSubview(strip);
    window->makeKeyAndVisible();
    auto shot = WNUtitiesMethod::getScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->bitmap()->width(), 1024);
    EXPECT_EQ(shot->bitmap()->height(), 768);
    EXPECT_EQ(shot->bitmap()->pixelAt(500, 100), (ui::Rgba{0x22, 0x2e, 0x36, 255}));
    EXPECT_EQ(shot->bitmap()->pixelAt(500, 740), (ui::Rgba{255, 255, 255, 255}));
}

}  // namespace
