#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Player/WNAutoPlayButtonView.h"
#include "Classes/News/WNNewsRichDetailView.h"
#include "Classes/News/WNRichTextLabel.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/HtmlTree.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/app/News/NewsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;

struct Listener : WNNewsRichDetailViewDelegate {
    int finished = 0;
    std::vector<std::pair<std::optional<std::string>, std::string>> jumps;
    std::shared_ptr<NewsRichVideo> played;
    void richDetailFinishParseHTMLContent(WNNewsRichDetailView&) override { ++finished; }
    void richDetailWillJumpToUrl(const std::optional<std::string>& url, const std::string& title) override {
        jumps.emplace_back(url, title);
    }
    void richDetailStartToPlay(const std::shared_ptr<ui::View>&, const std::shared_ptr<NewsRichVideo>& video) override {
        played = video;
    }
};

// Text runs as their text, attachments as [WxH] of the view they hold
// ("caption" for a caption label).
std::vector<std::string> describe(const WNNewsRichDetailView& view) {
    std::vector<std::string> runs;
    for (const auto& run : view.text()) {
        if (!run.isAttachment()) {
            runs.push_back(run.text.string());
            continue;
        }
        if (auto* label = dynamic_cast<ui::Label*>(run.attachment.get())) {
            runs.push_back("[caption " + label->text() + "]");
            continue;
        }
        ui::Size size = run.attachment->frame().size;
        std::ostringstream out;
        out << "[" << size.width << "x" << size.height << "]";
        runs.push_back(out.str());
    }
    return runs;
}

std::string bodyText(const WNNewsRichDetailView& view) {
    std::string text;
    for (const auto& run : view.text())
        if (!run.isAttachment()) text += run.text.string();
    return text;
}

class WNNewsRichDetailViewTest : public newstest::NewsStoreTest {
protected:
    std::shared_ptr<WNNewsRichDetailView> body(const std::string& html, bool fullScreen = true) {
        auto news = newstest::importNews({{"id", ++nextId}, {"name", "标题"}, {"content", html}});
        return WNNewsRichDetailView::detailViewWith(news, fullScreen, false, listener);
    }
    int nextId = 100;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(WNNewsRichDetailViewTest, OnlyParagraphsShowWithBreaksPicturesAndCaptions) {
    auto view = body(
        "<div>x</div><p>A<br>B</p><p><img data-width=\"980\" data-height=\"490\" title=\"t\"></p>"
        "<p><iframe data-vid=\"\"></iframe></p>");
    EXPECT_EQ(describe(*view),
              (std::vector<std::string>{"\n", "A", "\n", "B", "\n", "[490x245]", "[caption t]", "\n", "\n"}));
    EXPECT_EQ(listener->finished, 1);
    EXPECT_TRUE(view->videoDictionary().empty());
    // Full screen: the title block on top, then the text, then the heading.
    EXPECT_GT(view->titleHeight(), 0);
    EXPECT_EQ(view->label()->frame().origin.y, view->titleHeight());
    EXPECT_DOUBLE_EQ(view->bottomView()->frame().origin.y,
                     view->label()->frame().origin.y + view->label()->frame().size.height);
    EXPECT_DOUBLE_EQ(view->frame().size.height,
                     view->bottomView()->frame().origin.y + view->bottomView()->frame().size.height);
}

TEST_F(WNNewsRichDetailViewTest, PicturesScaleDownNeverUp) {
    struct Case {
        const char* attributes;
        const char* expected;
    };
    for (const Case& c : {Case{"data-width=\"400\" data-height=\"300\"", "[400x300]"},
                          Case{"data-width=\"980\" data-height=\"980\"", "[490x490]"},
                          Case{"data-height=\"50\"", "[0x50]"}, Case{"", "[0x0]"},
                          // Sizes that are no sizes take no room.
                          Case{"data-width=\"400\" data-height=\"-42\"", "[400x0]"},
                          Case{"data-width=\"-1e9\" data-height=\"inf\"", "[0x0]"}}) {
        auto view = body(std::string("<p><img ") + c.attributes + "></p>");
        EXPECT_EQ(describe(*view), (std::vector<std::string>{"\n", c.expected, "\n"})) << c.attributes;
    }
}

TEST_F(WNNewsRichDetailViewTest, VideoCoversAreKeptByIdAndTapsReachTheDelegate) {
    auto view = body(
        "<p><iframe data-vid=\"20417\" data-type=\"video\" data-title=\"集锦\" "
        "data-image='{\"960*540\": \"\", \"400*300\": \"http://127.0.0.1/a.jpg\", \"640*360\": \"b\"}'></iframe>"
        "<a href=\"https://127.0.0.1/x\">链接</a><a href=\"javascript:alert(1)\">脚本</a></p>");
    ASSERT_EQ(view->videoDictionary().count("20417"), 1u);
    auto container = view->videoDictionary().at("20417");
    EXPECT_EQ(describe(*view)[1], "[490x277]");
    EXPECT_EQ(describe(*view)[3], "[caption 集锦]");
    auto cover = std::dynamic_pointer_cast<WNAutoPlayButtonView>(container->subviews().at(0));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->video()->imageUrl, "http://127.0.0.1/a.jpg");
    EXPECT_EQ(cover->video()->imageWidth, 400);
    view->autoplayButtonDidClick(*cover);
    EXPECT_EQ(view->playerView(), container);
    ASSERT_TRUE(listener->played);
    EXPECT_EQ(listener->played->data_vid, "20417");

    // Only the web link can be tapped.
    int tappable = 0;
    for (const auto& run : view->text())
        if (run.tapAction) ++tappable, run.tapAction();
    EXPECT_EQ(tappable, 1);
    ASSERT_EQ(listener->jumps.size(), 1u);
    EXPECT_EQ(listener->jumps[0].first, "https://127.0.0.1/x");
    EXPECT_EQ(listener->jumps[0].second, "链接");
    EXPECT_NE(bodyText(*view).find("脚本"), std::string::npos);
}

// A tap on the link's words, on its line, opens it; a tap beside them does not.
TEST_F(WNNewsRichDetailViewTest, TapOnTheLinkTextFindsTheLink) {
    auto view = body("<p>看<a href=\"http://127.0.0.1/x\">链接</a></p>", false);
    auto label = view->label();
    double font = view->systemFont().pointSize();
    double secondLine = view->systemFont().lineHeight() + ui::hScale(4) + 2;
    auto run = label->tappableRunAt({font * 1.5, secondLine});
    ASSERT_TRUE(run);
    label->runs()[*run].tapAction();
    ASSERT_EQ(listener->jumps.size(), 1u);
    EXPECT_EQ(listener->jumps[0].second, "链接");
    EXPECT_FALSE(label->tappableRunAt({font * 0.5, secondLine}));  // "看"
    EXPECT_FALSE(label->tappableRunAt({font * 4, secondLine}));    // past the words
    EXPECT_FALSE(label->tappableRunAt({font * 1.5, 2}));           // the empty first line
}

// Each paragraph of text, a line break inside a paragraph included, has
// 20/768 of the screen height after it besides the line spacing.
TEST_F(WNNewsRichDetailViewTest, ParagraphsOfTextHaveSpaceAfterThem) {
    const double line = body("<p>A</p>", false)->systemFont().lineHeight();
    const double lineSpace = ui::hScale(4);
    struct Case {
        const char* html;
        double height;
    };
    // The body opens with the empty line of the first paragraph break.
    for (const Case& c :
         {Case{"<p>A</p>", 2 * line + lineSpace}, Case{"<p>A</p><p>B</p>", 3 * line + 2 * lineSpace + ui::hScale(20)},
          Case{"<p>A<br>B</p>", 3 * line + 2 * lineSpace + ui::hScale(20)},
          Case{"<p>A</p><p>B</p><p>C</p>", 4 * line + 3 * lineSpace + 2 * ui::hScale(20)}}) {
        auto view = body(c.html, false);
        EXPECT_NEAR(view->label()->textBoundingSize().height, c.height, 1e-9) << c.html;
        EXPECT_DOUBLE_EQ(view->bottomView()->frame().origin.y,
                         view->label()->frame().origin.y + view->label()->frame().size.height)
            << c.html;
    }
}

// A finger on a link shades its words in black at 0.22 until it lifts; the
// lift opens the link.
TEST_F(WNNewsRichDetailViewTest, PressedLinkIsShadedUntilTheFingerLifts) {
    auto view = body("<p>看<a href=\"http://127.0.0.1/x\">链接</a></p>", false);
    auto window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    window->addSubview(view);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto label = view->label();
    const double font = view->systemFont().pointSize();
    const double secondLine = view->systemFont().lineHeight() + ui::hScale(4);
    ui::Point onLink = label->convertPointTo({font * 1.5, secondLine + 2}, nullptr);
    ui::TouchSimulator touches(window);
    int finger = touches.touchDown(onLink);
    ASSERT_GE(finger, 0);
    ASSERT_EQ(label->highlightViews().size(), 1u);
    auto shade = label->highlightViews()[0];
    EXPECT_EQ(shade->backgroundColor(), (ui::Color{0, 0, 0, WNRichTextLabel::kHighlightAlpha}));
    EXPECT_NEAR(shade->frame().minX(), font, 1e-9) << "after 看";
    EXPECT_NEAR(shade->frame().width(), 2 * font, 1e-9) << "over 链接";
    EXPECT_NEAR(shade->frame().minY(), secondLine, 1e-9);
    EXPECT_TRUE(listener->jumps.empty());
    touches.touchUp(finger);
    EXPECT_TRUE(label->highlightViews().empty());
    ASSERT_EQ(listener->jumps.size(), 1u);
    EXPECT_EQ(listener->jumps[0].second, "链接");

    // A finger on plain words shades nothing.
    finger = touches.touchDown(label->convertPointTo({font * 0.5, secondLine + 2}, nullptr));
    EXPECT_TRUE(label->highlightViews().empty());
    touches.touchUp(finger);
}

// As drawn: a paragraph of two lines in #54555b whose link runs over the
// break in RGB 0.093/0.492/1.0, underlined on both lines; nothing black.
// Each line holds 38 characters: 30 of text and 8 of the link, then the
// link's other 12 and 10 of text.
TEST_F(WNNewsRichDetailViewTest, WrappedParagraphAndItsLinkAreDrawnInTheirColours) {
    auto repeat = [](const char* character, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += character;
        return text;
    };
    auto view = body("<p>" + repeat("文", 30) + "<a href=\"http://127.0.0.1/x\">" + repeat("链", 20) + "</a>" +
                         repeat("字", 10) + "</p>",
                     false);
    auto label = view->label();
    const double font = view->systemFont().pointSize(), line = view->systemFont().lineHeight();
    ASSERT_EQ(int(label->frame().width() / font), 38) << "the width the case is made for";
    const double scale = 2;
    auto image = ui::ViewRenderer::imageOfView(*label, {.scale = scale});
    ASSERT_TRUE(image && image->bitmap());
    const ui::Bitmap& picture = *image->bitmap();
    auto count = [&](double x, double y, double width, ui::Rgba colour) {
        int found = 0;
        for (int row = int(y * scale); row < int((y + line) * scale); ++row) {
            for (int column = int(x * scale); column < int((x + width) * scale); ++column) {
                ui::Rgba pixel = picture.pixelAt(column, row);
                found += std::abs(pixel.red - colour.red) <= 60 && std::abs(pixel.green - colour.green) <= 60 &&
                         std::abs(pixel.blue - colour.blue) <= 60 && pixel.alpha > 200;
            }
        }
        return found;
    };
    const ui::Rgba grey = ui::Rgba::of(ui::Color::hex("#54555b")), blue = ui::Rgba::of(ui::Color{0.093, 0.492, 1.0, 1});
    const ui::Rgba black{0, 0, 0, 255};
    // The body opens with the empty line of its paragraph break.
    const double first = line + ui::hScale(4), second = first + line + ui::hScale(4);
    EXPECT_GT(count(0, first, 30 * font, grey), 300);
    EXPECT_GT(count(30 * font, first, 8 * font, blue), 100);
    EXPECT_GT(count(0, second, 12 * font, blue), 150);
    EXPECT_GT(count(12 * font, second, 10 * font, grey), 100);
    EXPECT_EQ(count(0, 0, 38 * font, black) + count(0, first, 38 * font, black) + count(0, second, 38 * font, black),
              0);
    // The underline: a row the link's colour fills under all of its 8 characters.
    bool underlined = false;
    for (int row = int((first + line / 2) * scale); row < int((first + line) * scale) && !underlined; ++row) {
        underlined = true;
        for (int column = int(30 * font * scale) + 2; column < int(38 * font * scale) - 2; ++column) {
            ui::Rgba pixel = picture.pixelAt(column, row);
            underlined = underlined && std::abs(pixel.blue - blue.blue) <= 60 && std::abs(pixel.red - blue.red) <= 60;
        }
    }
    EXPECT_TRUE(underlined);
}

TEST_F(WNNewsRichDetailViewTest, CoverChoiceTakesTheNarrowestSizeWithAnAddress) {
    auto all = ui::HtmlTree::parse("<iframe data-image='{\"960*540\": \"\", \"400*300\": \"\"}'></iframe>");
    auto video = NewsRichVideo::videoWithElement(*all.select("//iframe").at(0));
    EXPECT_EQ(video->imageUrl, "");
    EXPECT_EQ(video->imageWidth, 0);
    auto none = ui::HtmlTree::parse("<iframe data-image='not json'></iframe>");
    EXPECT_FALSE(NewsRichVideo::videoWithElement(*none.select("//iframe").at(0))->imageDictionry);
}

// Every rich article the demo service serves shows the text Python's lxml
// reads from the same HTML.
TEST_F(WNNewsRichDetailViewTest, FixtureBodiesMatchWhatLxmlReads) {
    std::string output;
    auto script = testsupport::sourceDir() / "tests/app/News/body_text.py";
    auto fixtures = testsupport::sourceDir() / "testdata/demo-service/static";
    ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 '" + script.string() + "' '" +
                                          (fixtures / "news-9201.json").string() + "' '" +
                                          (fixtures / "news-9201-page2.json").string() + "'",
                                      &output),
              0);
    json expected = json::parse(output);
    ASSERT_GE(expected.size(), 10u);
    for (const char* file : {"news-9201.json", "news-9201-page2.json"}) {
        for (const auto& article : newstest::fixtureArticles(file)) {
            if (article.value("newsType", -1) != 0) continue;
            auto news = newstest::importNews(article);
            auto view = WNNewsRichDetailView::detailViewWith(news, false, false, {});
            EXPECT_EQ(bodyText(*view), expected[std::to_string(article["id"].get<int64_t>())].get<std::string>())
                << article["id"];
        }
    }
}

// Broken and hostile markup gives what can be read, quickly.
TEST_F(WNNewsRichDetailViewTest, HostileHtmlGivesABodyWithoutCrashOrHang) {
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "<div><span>";
    deep = "<p>开始" + deep + "深处</p>";
    while (deep.size() < 10 * 1024 * 1024) deep += "<b>";
    struct Case {
        std::string html;
        std::string text;
    };
    for (const Case& c : {Case{"<p>未结束<p>第二段<b>粗", "\n未结束\n第二段粗"},
                          Case{"<p>正文<script>alert('x')</script><style>p{}</style></p>", "\n正文"},
                          Case{"<p><a href='javascript:void(0)'>点</a></p>", "\n点"}, Case{"", ""},
                          Case{std::string("\xff\xfe<p>\x80\x81</p>"), ""}, Case{deep, ""}}) {
        auto start = std::chrono::steady_clock::now();
        auto view = body(c.html, false);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 60);
        if (!c.text.empty()) {
            EXPECT_EQ(bodyText(*view), c.text);
        }
        for (const auto& run : view->text()) EXPECT_FALSE(run.tapAction);
    }
}

}  // namespace
