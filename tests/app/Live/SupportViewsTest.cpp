#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveLikeButton.h"
#include "Classes/Live/WNLiveShadowLabel.h"
#include "Classes/Live/WNLiveUpDownBaseView.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UpDown.h"
#include "NetworkService/Model/Vote.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using livetest::importMatch;
using nlohmann::json;
using ui::hScale;
using ui::wScale;

constexpr const char* kPictureUrl = "http://127.0.0.1:9/match-960.png";

// A picture whose top band (338/1150 of its width high) is red and the
// rest blue, so a cut that keeps the band shows only red; 575 wide gives
// a band of 169 rows exactly.
std::shared_ptr<ui::Image> matchPicture(int width, int height) {
    int band = width * 338 / 1150;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool top = y < band;
            rgba.insert(rgba.end(), {uint8_t(top ? 200 : 0), 0, uint8_t(top ? 0 : 200), 255});
        }
    return ui::Image::fromPixels(width, height, rgba);
}

std::string imageName(const std::shared_ptr<ui::ImageView>& view) { return view->image() ? view->image()->name() : ""; }

class SupportViewsTest : public livetest::LiveStoreTest {
protected:
    void TearDown() override {
        ui::ImageCache::shared().clear();
        ui::Image::setResourceDirectory({});
        ui::Image::clearCache();
        LiveStoreTest::TearDown();
    }

    std::shared_ptr<WNLiveUpDownBaseView> viewOf(json episode) {
        auto view = ui::make<WNLiveUpDownBaseView>();
        view->setFrame({0, 0, 575, 169});
        view->setMatch(importMatch(episode));
        view->resetMatch();
        return view;
    }

    livetest::OddScreenSize screen;
};

json episodeOf(int64_t id, const std::string& sport) {
    json episode = livetest::episode(id, "20261214", "2000", Match::kNotStarted);
    episode["gameFName"] = sport;
    return episode;
}

TEST_F(SupportViewsTest, VoteRecordsFromTheSupportAnswer) {
    auto vote = Vote::fromJson({{"id", 12}, {"vote", 30}});
    ASSERT_TRUE(vote);
    EXPECT_EQ(vote->teamId, 12);
    EXPECT_EQ(vote->vote, 30);
    auto answer = UpDown::fromJson(
        {{"homeTeamUp", 29}, {"guestTeamUp", "71"}, {"competitors", {{{"id", 1}, {"vote", 29}}, "junk", {{"id", 2}}}}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->homeTeamUp, 29);
    EXPECT_EQ(answer->guestTeamUp, 71);
    ASSERT_EQ(answer->competitors.size(), 2u);
    EXPECT_EQ(answer->competitors[1].teamId, 2);
    EXPECT_EQ(answer->competitors[1].vote, std::nullopt);
    EXPECT_FALSE(Vote::fromJson("12"));
}

// Football and basketball have their own pictures; any other sport shows
// the placeholder at once, then the top band of its own picture under the
// veil; without a picture it keeps what it showed.
TEST_F(SupportViewsTest, BackgroundBySport) {
    struct Case {
        std::string sport, image;
        bool veil;
    };
    for (const Case& c :
         std::vector<Case>{{"足球", "football_bg_image", false}, {"篮球", "basketball_bg_image", false}}) {
        auto view = viewOf(episodeOf(1, c.sport));
        EXPECT_EQ(imageName(view->backgroundView()), c.image);
        EXPECT_EQ(view->backgroundFrontView()->isHidden(), !c.veil);
    }

    ui::ImageCache::shared().storeImage(kPictureUrl, matchPicture(575, 300));
    json other = episodeOf(2, "网球");
    other["imageUrls"] = {{"960*540", kPictureUrl}, {"400*225", "http://127.0.0.1:9/small.png"}};
    auto view = viewOf(other);
    EXPECT_EQ(imageName(view->backgroundView()), "1150x338");
    EXPECT_FALSE(view->backgroundFrontView()->isHidden());
    ASSERT_TRUE(livetest::runUntil([&] { return imageName(view->backgroundView()) != "1150x338"; }));
    auto band = view->backgroundView()->image();
    EXPECT_EQ(band->size(), (ui::Size{575, 169}));
    auto pixels = band->bitmap();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixelAt(0, 0), (ui::Rgba{200, 0, 0, 255}));
    EXPECT_EQ(pixels->pixelAt(574, 168), (ui::Rgba{200, 0, 0, 255}));

    // Another sport without a picture of that size: the old background stays.
    json bare = episodeOf(3, "");
    bare["imageUrls"] = {{"400*225", "http://127.0.0.1:9/small.png"}};
    view->setMatch(importMatch(bare));
    view->resetMatch();
    EXPECT_EQ(view->backgroundView()->image(), band);
    EXPECT_FALSE(view->backgroundFrontView()->isHidden());

    // A view that goes before its picture is cut leaves nothing behind.
    auto gone = viewOf(other);
    std::weak_ptr<ui::View> weakGone = gone;
    gone.reset();
    EXPECT_TRUE(weakGone.expired());
    bool ran = false;
    foundation::dispatchMain([&] { ran = true; });
    EXPECT_TRUE(livetest::runUntil([&] { return ran; }));
}

// Drawn: the band of the match's own picture, darkened by the veil to 30 %.
TEST_F(SupportViewsTest, DrawnBackgroundIsTheDarkenedBand) {
    ui::ImageCache::shared().storeImage(kPictureUrl, matchPicture(460, 400));
    json other = episodeOf(2, "网球");
    other["imageUrls"] = {{"960*540", kPictureUrl}};
    auto view = viewOf(other);
    ASSERT_TRUE(livetest::runUntil([&] { return imageName(view->backgroundView()) != "1150x338"; }));
    view->layoutIfNeeded();
    EXPECT_EQ(view->backgroundView()->frame(), view->bounds());
    EXPECT_EQ(view->backgroundFrontView()->frame(), view->bounds());
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "panel.png", ui::ViewRenderer::imageOfView(*view, {.opaque = true})->pngData());
    std::string out = ui::runPython(R"(
import sys
from PIL import Image
panel = Image.open(sys.argv[1] + '/panel.png').convert('RGB')
print(panel.getpixel((10, 10)), panel.getpixel((560, 160)))
)",
                                    dir.path());
    EXPECT_EQ(out, "(60, 0, 0) (60, 0, 0)\n");
}

// Two sides show logos and names (away first for "NBA"); a match without
// two sides hides them and forgets the teams; two sides again bring them back.
TEST_F(SupportViewsTest, TeamsOfTwoSidedMatches) {
    json nba = episodeOf(1, "篮球");
    nba["cName"] = "NBA";
    auto view = viewOf(nba);
    EXPECT_EQ(view->leftTeamName()->text(), "客队");
    EXPECT_EQ(view->rightTeamName()->text(), "主队");
    EXPECT_EQ(view->leftTeam()->teamName(), "客队");
    for (auto& v : std::vector<std::shared_ptr<ui::View>>{view->leftLogo(), view->rightLogo(), view->leftTeamName(),
                                                          view->rightTeamName()})
        EXPECT_FALSE(v->isHidden());
    EXPECT_EQ(imageName(view->leftLogo()), "team-logo");

    json single = episodeOf(2, "足球");
    single["isVs"] = false;
    view->setMatch(importMatch(single));
    view->resetMatch();
    EXPECT_FALSE(view->leftTeam());
    EXPECT_FALSE(view->rightTeam());
    EXPECT_TRUE(view->leftLogo()->isHidden());
    EXPECT_TRUE(view->rightTeamName()->isHidden());

    view->setMatch(importMatch(episodeOf(3, "足球")));
    view->resetMatch();
    EXPECT_EQ(view->leftTeamName()->text(), "主队");
    EXPECT_FALSE(view->leftLogo()->isHidden());
}

TEST_F(SupportViewsTest, ShadowedTexts) {
    WNLiveShadowLabel label;
    WNLiveLikeButton button(true);
    for (const ui::Layer* layer : {&label.layer(), &button.percentLabel()->layer(), &button.titleLabel()->layer()}) {
        EXPECT_EQ(layer->shadowColor(), WNUtitiesMethod::colorWithHexColorString("#25323a"));
        EXPECT_EQ(layer->shadowOffset(), (ui::Size{0, hScale(1)}));
        EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0.6);
    }
    EXPECT_EQ(button.percentLabel()->text(), "%");
    EXPECT_EQ(button.imageForState(ui::ControlState::Selected)->name(), "live_btn_support_left_press");
    EXPECT_EQ(WNLiveLikeButton(false).imageForState(ui::ControlState::Normal)->name(), "live_btn_support_right");
}

// With real pictures (a 200 x 80 pad, 40 x 40 icons): the icon 5 units
// from the pad's outer edge, number and sign together in the middle of the
// space beside it, whatever the number's width.
TEST_F(SupportViewsTest, LikeButtonCentresNumberAndSignBesideTheIcon) {
    testsupport::TempDir dir;
    auto write = [&](const std::string& name, int width, int height) {
        std::vector<uint8_t> rgba(size_t(width) * height * 4, 255);
        testsupport::writeFile(dir / (name + ".png"), ui::Image::fromPixels(width, height, rgba)->pngData());
    };
    write("live_image_suportbg", 200, 80);
    for (const char* icon : {"live_btn_support_left", "live_btn_support_right", "live_btn_support_left_press",
                             "live_btn_support_right_press"})
        write(icon, 40, 40);
    ui::Image::clearCache();
    ui::Image::setResourceDirectory(dir.path());

    for (bool left : {true, false}) {
        double previousStart = 0;
        for (const char* number : {"5", "50", "100"}) {
            SCOPED_TRACE(std::string(left ? "left " : "right ") + number);
            auto button = ui::make<WNLiveLikeButton>(left);
            button->setTitle(number);
            button->setFrame({0, 0, 200, 80});
            button->layoutIfNeeded();
            ui::Rect icon = button->imageView()->frame(), title = button->titleLabel()->frame(),
                     sign = button->percentLabel()->frame();
            EXPECT_EQ(icon.size, (ui::Size{40, 40}));
            EXPECT_NEAR(icon.origin.y, 20, 1e-9);
            EXPECT_NEAR(title.origin.y + title.size.height / 2, 40, 1e-9);
            EXPECT_NEAR(sign.origin.y, title.origin.y + hScale(2), 1e-9);
            EXPECT_NEAR(sign.origin.x, title.origin.x + title.size.width, 1e-9);
            double signEnd = sign.origin.x + sign.size.width;
            if (left) {
                EXPECT_NEAR(icon.origin.x, wScale(5), 1e-9);
                EXPECT_NEAR(title.origin.x - (icon.origin.x + 40), 200 - signEnd, 1e-9);
            } else {
                EXPECT_NEAR(icon.origin.x + 40, 200 - wScale(5), 1e-9);
                EXPECT_NEAR(title.origin.x, icon.origin.x - signEnd, 1e-9);
            }
            if (previousStart != 0) {
                EXPECT_LT(title.origin.x, previousStart);
            }
            previousStart = title.origin.x;
        }
    }
}

}  // namespace
