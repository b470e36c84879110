#include <gtest/gtest.h>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageHeader.h"
#include "platform/ui/ImageView.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

namespace ui {
namespace {

TEST(Color, ParsesHexForms) {
    EXPECT_EQ(Color::hex("#00cfd1"), Color::rgb(0, 0xcf, 0xd1));
    EXPECT_EQ(Color::hex("00CFD1").hexString(), "#00cfd1");
    EXPECT_EQ(Color::hex("0x222e36", 0.7).hexString(), "#222e36b3");
    EXPECT_EQ(Color::hex("#fff"), Color::whiteColor());
    EXPECT_EQ(Color::hex("#00000080").alpha, 128 / 255.0);
    for (const char* bad : {"", "#", "#12345", "#gggggg", "red", "#1234567"}) {
        EXPECT_FALSE(Color::parseHex(bad)) << bad;
        EXPECT_EQ(Color::hex(bad), Color::clearColor()) << bad;
    }
}

// A PNG header (signature + IHDR) of the given size; the rest is not needed.
std::string pngHeader(unsigned w, unsigned h) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (unsigned v : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
    }
    return b + std::string(5, '\0');
}

TEST(Image, NamedImagesComeFromTheResourcesFolder) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "tab_ic_live@2x.png", pngHeader(60, 80));
    testsupport::writeFile(dir / "37x-Error.png", pngHeader(37, 37));
    testsupport::writeFile(dir / "broken.png", "\x89PNG not really");
    Image::setResourceDirectory(dir.path());
    EXPECT_EQ(Image::named("tab_ic_live")->size(), (Size{30, 40}));
    EXPECT_EQ(Image::named("tab_ic_live")->scale(), 2);
    EXPECT_EQ(Image::named("37x-Error.png")->size(), (Size{37, 37}));
    EXPECT_EQ(Image::named("37x-Error.png")->name(), "37x-Error.png");
    // Missing or unreadable pictures keep their name and a placeholder size.
    for (const char* name : {"absent", "broken", "../etc/passwd"}) {
        auto image = Image::named(name);
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->hasFile()) << name;
        EXPECT_EQ(image->size(), Image::kMissingSize);
    }
    EXPECT_EQ(Image::named(""), nullptr);
    Image::setResourceDirectory({});

    auto stretched = Image::named("tab_ic_live")->stretchableImage(10, 5);
    EXPECT_TRUE(stretched->isResizable());
    EXPECT_EQ(stretched->capInsets(), (EdgeInsets{5, 10, 24, 19}));
}

TEST(ImageHeader, ReadsSizesAndRejectsDamage) {
    EXPECT_EQ(ImageHeader::readSize(pngHeader(3, 4))->height, 4u);
    std::string gif("GIF89a\x0a\x00\x14\x00", 10);
    EXPECT_EQ(ImageHeader::readSize(gif)->width, 10u);
    // SOI, an APP0 segment, then SOF0 with height 2, width 3.
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08\x00\x02\x00\x03\x01\x01\x11\x00", 21);
    auto size = ImageHeader::readSize(jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 3u);
    EXPECT_EQ(size->height, 2u);
    std::string lying("\xFF\xD8\xFF\xE0\xFF\xFF", 6);  // a segment longer than the data
    for (const std::string& bad : {std::string(), pngHeader(0, 5), jpeg.substr(0, 12), lying, std::string("GIF89a")}) {
        EXPECT_FALSE(ImageHeader::readSize(bad));
    }
}

using ImageViewTest = VirtualClockTest;

TEST_F(ImageViewTest, AnimationImagesCycleOnTheClock) {
    ImageView view;
    std::vector<std::shared_ptr<Image>> frames;
    for (int i = 1; i <= 4; ++i) frames.push_back(Image::named("loding_D" + std::to_string(i)));
    view.setAnimationImages(frames);
    view.setAnimationDuration(1);
    view.setAnimationRepeatCount(2);
    view.startAnimating();
    EXPECT_EQ(view.displayedImage()->name(), "loding_D1");
    loop.advance(0.6);
    EXPECT_EQ(view.displayedImage()->name(), "loding_D3");
    loop.advance(1.5);
    EXPECT_FALSE(view.isAnimating());
}

}  // namespace
}  // namespace ui
