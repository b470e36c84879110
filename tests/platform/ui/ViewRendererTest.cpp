#include <gtest/gtest.h>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace ui {
namespace {

using ViewRendererTest = VirtualClockTest;

Rgba rgba(const char* hex) { return Rgba::of(Color::hex(hex)); }

// Colours drawn with antialiasing or blending may be off by a step or two.
bool near(Rgba a, Rgba b, int tolerance = 2) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

Bitmap render(View& root, double scale = 1) {
    auto image = ViewRenderer::imageOfView(root, {.scale = scale});
    return image ? *image->bitmap() : Bitmap();
}

TEST_F(ViewRendererTest, BackgroundsCornersBordersAlphaAndClipping) {
    auto root = make<View>(Rect{0, 0, 100, 80});
    root->setBackgroundColor(Color::hex("#222e36"));
    auto card = make<View>(Rect{10, 10, 60, 40});
    card->setBackgroundColor(Color::hex("#00cfd1"));
    card->layer().setCornerRadius(10);
    card->layer().setBorderWidth(2);
    card->layer().setBorderColor(Color::hex("#ff0000"));
    card->setClipsToBounds(true);
    root->addSubview(card);
    auto overhang = make<View>(Rect{50, 20, 40, 40});  // reaches past the card's right edge
    overhang->setBackgroundColor(Color::hex("#ffffff"));
    card->addSubview(overhang);
    auto faded = make<View>(Rect{80, 60, 20, 20});
    faded->setBackgroundColor(Color::whiteColor());
    faded->setAlpha(0.5);
    root->addSubview(faded);
    auto hidden = make<View>(Rect{0, 60, 20, 20});
    hidden->setBackgroundColor(Color::redColor());
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto moved = make<View>(Rect{0, 0, 10, 10});  // scaled about its centre to 20 x 20 at (75, 5)
    moved->setCenter({85, 15});
    moved->setTransform(AffineTransform::makeScale(2, 2));
    moved->setBackgroundColor(Color::hex("#00ff00"));
    root->addSubview(moved);

    Bitmap picture = render(*root, 2);
    ASSERT_EQ(picture.width(), 200);
    ASSERT_EQ(picture.height(), 160);
    auto at = [&](double x, double y) { return picture.pixelAt(int(x * 2), int(y * 2)); };
    const struct {
        double x, y;
        const char* colour;
        const char* what;
    } cases[] = {
        {5, 5, "#222e36", "root background"},
        {30, 30, "#00cfd1", "card background"},
        {11, 11, "#222e36", "outside the rounded corner"},
        {30, 10.5, "#ff0000", "border on top"},
        {65, 35, "#ffffff", "subview inside the card"},
        {75, 35, "#222e36", "subview clipped at the card's edge"},
        {10, 70, "#222e36", "hidden view"},
        {76, 6, "#00ff00", "transformed view"},
        {94, 24, "#00ff00", "transformed view, far corner"},
    };
    for (const auto& c : cases) EXPECT_TRUE(near(at(c.x, c.y), rgba(c.colour))) << c.what;
    // Half-white over the dark background.
    Rgba mixed = at(90, 70), dark = rgba("#222e36");
    EXPECT_TRUE(near(
        mixed, {uint8_t((dark.red + 255) / 2), uint8_t((dark.green + 255) / 2), uint8_t((dark.blue + 255) / 2), 255}));
}

TEST_F(ViewRendererTest, ImagesFollowTheirContentModeAndMissingOnesShowACross) {
    auto root = make<View>(Rect{0, 0, 120, 40});
    root->setBackgroundColor(Color::whiteColor());
    // A 2:1 picture, left half red and right half blue.
    Bitmap halves(20, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) halves.setPixel(x, y, x < 10 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255});
    }
    auto fit = make<ImageView>(Rect{0, 0, 40, 40});
    fit->setImage(Image::fromBitmap(halves));
    fit->setContentMode(ContentMode::ScaleAspectFit);  // 40 x 20, centred
    root->addSubview(fit);
    auto missing = make<ImageView>(Rect{60, 0, 40, 40});
    missing->setImage(std::make_shared<Image>("absent", Image::kMissingSize));
    missing->setContentMode(ContentMode::Center);
    root->addSubview(missing);

    Bitmap picture = render(*root);
    EXPECT_EQ(picture.pixelAt(5, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(picture.pixelAt(35, 20), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(picture.pixelAt(20, 5), (Rgba{255, 255, 255, 255})) << "above the fitted picture";
    // The 30 x 30 placeholder centred at (80, 20): pale inside, its diagonals grey.
    EXPECT_TRUE(near(picture.pixelAt(80, 12), rgba("#eeeeee")));
    EXPECT_TRUE(near(picture.pixelAt(70, 10), rgba("#999999"), 40)) << "on the diagonal";
    EXPECT_EQ(picture.pixelAt(62, 20), (Rgba{255, 255, 255, 255})) << "outside the placeholder";
}

// Counts pixels close to the colour inside a rectangle (in pixels).
int countColour(const Bitmap& picture, const Rect& area, Rgba colour) {
    int found = 0;
    for (int y = int(area.minY()); y < int(area.maxY()); ++y) {
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) found += near(picture.pixelAt(x, y), colour, 60);
    }
    return found;
}

TEST_F(ViewRendererTest, TextIsDrawnInsideTheBoxTheMetricsGive) {
    auto root = make<View>(Rect{0, 0, 200, 60});
    root->setBackgroundColor(Color::whiteColor());
    auto label = make<Label>(Rect{20, 10, 160, 40});
    label->setText("直播 Live 赛事");
    label->setFont(Font::systemFont(16));
    label->setTextColor(Color::hex("#00cfd1"));
    label->setTextAlignment(TextAlignment::Center);
    root->addSubview(label);
    auto button = make<Button>(Rect{0, 50, 200, 10});
    root->addSubview(button);

    Bitmap picture = render(*root);
    Rect box = label->convertRectTo(label->textRect(), root.get());
    Rgba accent = rgba("#00cfd1");
    EXPECT_GT(countColour(picture, box, accent), 40) << "glyphs inside the text box";
    Rect outside = box;
    outside.origin.x = 0;
    outside.size.width = box.minX() - 1;
    EXPECT_EQ(countColour(picture, outside, accent), 0) << "nothing left of the box";
    EXPECT_EQ(countColour(picture, {0, 0, 200, box.minY() - 1}, accent), 0) << "nothing above it";

    // Damaged text draws what it can and leaves the context usable.
    GraphicsContext context({40, 20}, 1);
    context.drawTextLine(std::string("\xff\xfe\x01ok", 5), Font::systemFont(12), Color::blackColor(), {0, 0, 40, 20},
                         TextAlignment::Left);
    context.fillRoundedRect({30, 0, 10, 20}, 0, Color::redColor());
    EXPECT_EQ(context.bitmap().pixelAt(35, 10), (Rgba{255, 0, 0, 255}));
}

// A page label: "3" in the accent colour, "/12" in white, on one line.
TEST_F(ViewRendererTest, OneLineRunsAreDrawnInTheirOwnColours) {
    auto root = make<View>(Rect{0, 0, 120, 30});
    root->setBackgroundColor(Color::blackColor());
    auto label = make<Label>(Rect{0, 0, 120, 30});
    label->setFont(Font::systemFont(20));
    label->setTextAlignment(TextAlignment::Center);
    TextAttributes accent, white;
    accent.color = Color::hex("#00cfd1");
    white.color = Color::whiteColor();
    AttributedString text("3", accent);
    text.append("/12", white);
    label->setAttributedText(text);
    root->addSubview(label);

    Bitmap picture = render(*root);
    Rect box = label->textRect();
    const double split = box.minX() + box.size.width * TextMeasurer::width("3", label->font()) /
                                          TextMeasurer::width("3/12", label->font());
    Rect page{box.minX() - 4, 0, split - box.minX() + 4, 30};
    Rect rest{split, 0, box.maxX() + 4 - split, 30};
    EXPECT_GT(countColour(picture, page, rgba("#00cfd1")), 10);
    EXPECT_EQ(countColour(picture, page, rgba("#ffffff")), 0);
    EXPECT_GT(countColour(picture, rest, rgba("#ffffff")), 10);
    EXPECT_EQ(countColour(picture, rest, rgba("#00cfd1")), 0);
}

// A paragraph of two lines with a link across the break, as a news body
// shows it: 8 grey characters and 2 of the link on the first line, 4 of the
// link and 6 grey ones (on a yellow background) on the second. Each run
// keeps its colour on both lines; only the link is underlined, on both.
TEST_F(ViewRendererTest, AttributedTextDrawsEveryRunInItsOwnStyleOnEveryLine) {
    const double size = 20, scale = 2;
    const Font font = Font::systemFont(size);
    auto root = make<View>(Rect{0, 0, 10 * size, 3 * font.lineHeight()});
    root->setBackgroundColor(Color::whiteColor());
    TextAttributes paragraph, link, marked;
    paragraph.color = Color::hex("#54555b");
    paragraph.lineSpacing = 4;
    link.color = Color{0.093, 0.492, 1.0, 1.0};
    link.underline = true;
    marked = paragraph;
    marked.backgroundColor = Color::hex("#ffe08a");
    AttributedString text("这是一段会换行的", paragraph);
    text.append("蓝色链接文字", link);
    text.append("后面的正文。", marked);
    auto label = make<Label>(Rect{0, 0, 10 * size, 2 * font.lineHeight() + 4});
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::CharWrap);
    label->setAttributedText(text);
    root->addSubview(label);
    ASSERT_EQ(label->displayedLayout().lines.size(), 2u);

    Bitmap picture = render(*root, scale);
    const Rgba grey = rgba("#54555b"), blue = Rgba::of(link.color.value()), yellow = rgba("#ffe08a");
    const double line = font.lineHeight(), second = line + 4;
    // Rectangles in points, counted in pixels.
    auto count = [&](double x, double y, double width, double height, Rgba colour) {
        return countColour(picture, {x * scale, y * scale, width * scale, height * scale}, colour);
    };
    const struct {
        double x, y, width;
        const char* what;
        Rgba shown, absent;
    } stretches[] = {
        {0, 0, 8 * size, "first line's words", grey, blue},
        {8 * size, 0, 2 * size, "first line's link", blue, grey},
        {0, second, 4 * size, "second line's link", blue, grey},
        {4 * size, second, 6 * size, "second line's words", grey, blue},
    };
    for (const auto& s : stretches) {
        EXPECT_GT(count(s.x, s.y, s.width, line, s.shown), 20 * s.width / size) << s.what;
        EXPECT_EQ(count(s.x, s.y, s.width, line, s.absent), 0) << s.what;
        EXPECT_EQ(count(s.x, s.y, s.width, line, Rgba{0, 0, 0, 255}), 0) << s.what << " in black";
    }
    // Plain yellow: the edges of grey glyphs on white come close to it.
    auto yellowPixels = [&](double y) {
        int found = 0;
        for (int row = int(y * scale); row < int((y + line) * scale); ++row) {
            for (int column = 0; column < int(10 * size * scale); ++column)
                found += picture.pixelAt(column, row) == yellow;
        }
        return found;
    };
    EXPECT_GT(yellowPixels(second), 6 * size * line) << "the marked words' background";
    EXPECT_EQ(yellowPixels(0), 0) << "no background on the first line";

    // An underline: a pixel row in the line's lower part that the link's
    // colour fills from one end of its words to the other.
    auto underlined = [&](double x, double y, double width, Rgba colour) {
        for (int row = int((y + line / 2) * scale); row < int((y + line) * scale); ++row) {
            int filled = 0, columns = int(width * scale) - 4;
            for (int column = int(x * scale) + 2; column < int((x + width) * scale) - 2; ++column)
                filled += near(picture.pixelAt(column, row), colour, 60);
            if (filled == columns) return true;
        }
        return false;
    };
    EXPECT_TRUE(underlined(8 * size, 0, 2 * size, blue)) << "under the link on the first line";
    EXPECT_TRUE(underlined(0, second, 4 * size, blue)) << "under the link on the second line";
    EXPECT_FALSE(underlined(0, 0, 8 * size, grey)) << "no line under the words";
    EXPECT_FALSE(underlined(4 * size, second, 6 * size, grey)) << "no line under the words";
    EXPECT_EQ(count(0, 0, 8 * size, line, blue), 0) << "the link's underline stops under its own words";
}

TEST_F(ViewRendererTest, OutlinedTextCoversMoreThanFilledTextAndFillingComesBack) {
    auto coverage = [](std::optional<double> strokeWidth, bool thenFill) {
        GraphicsContext context({80, 50}, 1, true);
        const Font font = Font::systemFont(40);
        context.setTextStroke(strokeWidth);
        context.drawTextLine("田", font, Color::whiteColor(), {20, 0, 40, 50}, TextAlignment::Left);
        if (thenFill) {
            context.setTextStroke(std::nullopt);
            context.drawTextLine("田", font, Color::whiteColor(), {20, 0, 40, 50}, TextAlignment::Left);
        }
        Bitmap picture = context.bitmap();
        int lit = 0;
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 80; ++x) lit += picture.pixelAt(x, y).red > 128;
        }
        return lit;
    };
    const int filled = coverage(std::nullopt, false);
    EXPECT_GT(filled, 100);
    EXPECT_GT(coverage(6.0, false), filled * 3 / 2) << "a wide outline spreads past the glyph's strokes";
    EXPECT_GT(coverage(0.5, true), filled) << "outline and fill together cover the glyph and its edge";
}

TEST_F(ViewRendererTest, StretchableImagesKeepTheirCaps) {
    // 9 x 9 picture: a 4-pixel black frame around one white pixel.
    Bitmap framed(9, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x)
            framed.setPixel(x, y, x == 4 && y == 4 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255});
    }
    auto image = Image::fromBitmap(framed)->resizableImage({4, 4, 4, 4});
    GraphicsContext context({40, 30}, 1);
    context.drawImage(*image, {0, 0, 40, 30}, Color::blackColor());
    Bitmap picture = context.bitmap();
    EXPECT_EQ(picture.pixelAt(2, 15), (Rgba{0, 0, 0, 255})) << "left cap";
    EXPECT_EQ(picture.pixelAt(20, 15), (Rgba{255, 255, 255, 255})) << "stretched middle";
    EXPECT_EQ(picture.pixelAt(38, 28), (Rgba{0, 0, 0, 255})) << "corner cap";
}

}  // namespace
}  // namespace ui
