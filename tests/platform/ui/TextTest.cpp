#include <gtest/gtest.h>

#include <utility>

#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Utf8.h"

namespace ui {
namespace {

TEST(TextMeasurer, FixedMetrics) {
    Font font = Font::systemFont(20);
    EXPECT_DOUBLE_EQ(font.lineHeight(), 23.8671875);
    struct Case {
        const char* text;
        double width;
    } cases[] = {
        {"abc", 30}, {"直播", 40}, {"直播 NBA", 80}, {"、。", 40}, {"", 0}, {"a\tb", 20},
    };
    for (auto& c : cases) EXPECT_DOUBLE_EQ(TextMeasurer::width(c.text, font), c.width) << c.text;
    Size one = TextMeasurer::measure("新闻", Font::systemFont(13));
    EXPECT_DOUBLE_EQ(one.width, 26);
    EXPECT_DOUBLE_EQ(one.height, 13 * 1.193359375);
}

TEST(TextMeasurer, WrapsAtWordsAndCjkAndHonoursNewlines) {
    Font font = Font::systemFont(10);  // Latin 5 pt, CJK 10 pt
    auto lines = [&](const char* text, double width, int maxLines = 0) {
        std::vector<std::string> out;
        for (auto& line : TextMeasurer::layout(text, font, width, maxLines).lines) out.push_back(line.text);
        return out;
    };
    EXPECT_EQ(lines("hello world again", 60), (std::vector<std::string>{"hello world ", "again"}));
    EXPECT_EQ(lines("abcdefghij", 25), (std::vector<std::string>{"abcde", "fghij"}));
    EXPECT_EQ(lines("比赛直播开始", 30), (std::vector<std::string>{"比赛直", "播开始"}));
    EXPECT_EQ(lines("one\ntwo", 1000), (std::vector<std::string>{"one", "two"}));
    TextLayout cut = TextMeasurer::layout("hello world again", font, 60, 1, LineBreakMode::TruncateTail);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_EQ(cut.lines[0].text, "hello world…");
    EXPECT_TRUE(cut.truncated);
    EXPECT_LE(cut.size.width, 60);
    Size two = TextMeasurer::measure("hello world again", font, {60, TextMeasurer::kUnlimited}, 0, 4);
    EXPECT_DOUBLE_EQ(two.width, 55);
    EXPECT_DOUBLE_EQ(two.height, 2 * font.lineHeight() + 4);
}

// A zero in the size sets no limit, as a label's sizeThatFits reads it: the
// text comes out on its own lines at its own width.
TEST(TextMeasurer, ZeroInTheSizeIsNoLimit) {
    Font font = Font::systemFont(10);
    const double line = font.lineHeight();
    struct Case {
        Size limit;
        Size measured;
    } cases[] = {
        {{0, 0}, {55, 2 * line}},
        {{0, 100}, {55, 2 * line}},
        {{30, 0}, {30, 4 * line}},
        {{30, line}, {30, line}},
    };
    for (const Case& c : cases) {
        Size size = TextMeasurer::measure("名字超过\n八个字就...", font, c.limit);
        EXPECT_DOUBLE_EQ(size.width, c.measured.width) << c.limit.width << " x " << c.limit.height;
        EXPECT_DOUBLE_EQ(size.height, c.measured.height) << c.limit.width << " x " << c.limit.height;
    }
}

TEST(TextMeasurer, MalformedUtf8IsReplacedNotOverread) {
    const std::string bad[] = {"\xE4\xB8", "\xC0\xAF", "\xFF\xFE",
                               "a\x80"
                               "b",
                               "\xF4\x90\x80\x80"};
    for (auto& text : bad) {
        EXPECT_GT(utf8::characterCount(text), 0u);
        EXPECT_GE(TextMeasurer::width(text, Font::systemFont(10)), 5);
    }
    EXPECT_EQ(utf8::characterCount("\xE4\xB8"), 2u);
    EXPECT_EQ(utf8::substring("直播中", 1, 1), "播");
}

TEST(Label, SizesToItsTextAndTruncatesInItsBounds) {
    auto label = make<Label>();
    label->setFont(Font::systemFont(14));
    label->setText("Live 直播");
    EXPECT_EQ(label->intrinsicContentSize(), (Size{63, 17}));  // 35 + 28; 16.7 rounded up
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, (Size{63, 17}));
    label->setFrame({0, 0, 40, 17});
    EXPECT_EQ(label->displayedText(), "Live…");

    label->setNumberOfLines(0);
    label->setFrame({0, 0, 42, 100});
    label->setText("一二三四五六");
    EXPECT_EQ(label->displayedText(), "一二三\n四五六");
    EXPECT_EQ(label->sizeThatFits({42, 0}), (Size{42, 34}));

    TextAttributes big;
    big.font = Font::boldSystemFont(20);
    AttributedString rich("Big", big);
    TextAttributes small;
    small.color = Color::redColor();
    small.lineSpacing = 3;
    rich.append("small", small);
    label->setAttributedText(rich);
    EXPECT_EQ(label->text(), "Bigsmall");
    EXPECT_EQ(label->attributedText()->attributesAt(4).color, Color::redColor());
    EXPECT_EQ(label->sizeThatFits({1000, 0}), (Size{65, 24}));  // 30 + 35 wide, one 20-pt line
}

// A one-line label refitted to a longer text grows to it; one that wraps
// keeps the width it was given and grows in lines instead.
TEST(Label, RefitsToALongerText) {
    auto label = make<Label>();
    label->setFont(Font::systemFont(10));  // Latin 5 pt, CJK 10 pt
    label->setText("共9条");
    label->sizeToFit();
    EXPECT_EQ(label->frame().size.width, 25);
    for (auto [text, width] : {std::pair{"共12条", 30.0}, {"共128条", 35.0}}) {
        label->setText(text);
        label->sizeToFit();
        EXPECT_EQ(label->frame().size.width, width) << text;
        EXPECT_EQ(label->displayedText(), text);
    }
    label->setNumberOfLines(0);
    label->setFrame({0, 0, 30, 12});
    label->setText("一二三四五六");
    label->sizeToFit();
    EXPECT_EQ(label->frame().size.width, 30);
    EXPECT_EQ(label->displayedText(), "一二三\n四五六");
}

// A label shows the lines its height holds, the first always, and ends the
// last with "…" where its line break mode truncates; the text stays inside
// the bounds. What fits it (sizeThatFits, the intrinsic size) still counts
// every line.
TEST(Label, ShowsTheLinesItsHeightHolds) {
    const Font font = Font::systemFont(10);  // CJK 10 pt, "…" 5 pt
    const double line = font.lineHeight();
    struct Case {
        int numberOfLines;
        double height;
        LineBreakMode mode;
        const char* shown;
    } cases[] = {
        {0, 100, LineBreakMode::TruncateTail, "一二三\n四五六\n七八九"},
        {0, 3 * line, LineBreakMode::TruncateTail, "一二三\n四五六\n七八九"},
        {0, 3 * line - 0.5, LineBreakMode::TruncateTail, "一二三\n四五…"},
        {0, 2 * line, LineBreakMode::TruncateTail, "一二三\n四五…"},
        {0, 2 * line, LineBreakMode::WordWrap, "一二三\n四五六"},
        {0, 2 * line, LineBreakMode::CharWrap, "一二三\n四五六"},
        {0, 2 * line, LineBreakMode::Clip, "一二三\n四五六"},
        {2, 100, LineBreakMode::TruncateTail, "一二三\n四五…"},
        {3, 2 * line, LineBreakMode::TruncateTail, "一二三\n四五…"},
        {0, line / 2, LineBreakMode::TruncateTail, "一二…"},
        {0, line / 2, LineBreakMode::WordWrap, "一二三"},
    };
    for (const Case& c : cases) {
        auto label = make<Label>(Rect{0, 0, 30, c.height});
        label->setFont(font);
        label->setNumberOfLines(c.numberOfLines);
        label->setLineBreakMode(c.mode);
        label->setText("一二三四五六七八九");
        SCOPED_TRACE(std::to_string(c.numberOfLines) + " lines in " + std::to_string(c.height));
        EXPECT_EQ(label->displayedText(), c.shown);
        Rect text = label->textRect();
        if (c.height >= line) {
            EXPECT_TRUE(text.minY() >= 0 && text.maxY() <= c.height) << text.minY();
        }
        const double allLines = c.numberOfLines == 2 ? 24 : 36;
        EXPECT_EQ(label->sizeThatFits({30, 0}), (Size{30, allLines}));
        EXPECT_EQ(label->intrinsicContentSize(), (Size{30, allLines}));
    }
}

TEST(AttributedString, AddsAttributesOverCharacterRanges) {
    AttributedString s("比分 3:1");
    TextAttributes teal;
    teal.color = Color::hex("#00cfd1");
    s.addAttributes(teal, 3, 3);
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.runs()[0].text, "比分 ");
    EXPECT_EQ(s.runs()[1].text, "3:1");
    s.addAttributes(teal, 0, 3);
    EXPECT_EQ(s.runs().size(), 1u);
    TextAttributes kerned;
    kerned.kern = 1;
    s.addAttributes(kerned, 100, 5);  // past the end: nothing
    EXPECT_EQ(s.runs().size(), 1u);
}

}  // namespace
}  // namespace ui
