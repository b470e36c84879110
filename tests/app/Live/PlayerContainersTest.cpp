#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/Player/WNAutoPlayButtonView.h"
#include "Classes/Helpers/Player/WNPlayerView.h"
#include "Classes/Helpers/Views/ImageLoader.h"
#include "NetworkService/Model/NewsRichVideo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/platform/ui/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using ui::hScale;
using ui::wScale;

void expectRect(const ui::Rect& actual, const ui::Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6);
}

class PlayerContainersTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override {
        ui::ImageCache::shared().clear();
        apptest::resetAppState();
    }
    livetest::OddScreenSize screen;
};

// The band in a page column 714 design units wide: the player 575 x 323
// centred under a 28-unit margin, the hairline in the band's last half unit.
TEST_F(PlayerContainersTest, BandPlacesThePlayerAndTheHairline) {
    auto band = ui::make<WNPlayerView>();
    double width = ui::Screen::main().size().width - 2 * wScale(155);
    EXPECT_NEAR(band->height(), hScale(379.5), 1e-9);
    band->setFrame({0, 0, width, band->height()});
    EXPECT_TRUE(band->isHidden());
    band->layoutIfNeeded();
    expectRect(band->bottomLine()->frame(), {0, hScale(379), width, hScale(0.5)});

    auto player = ui::make<ui::View>();
    player->setHidden(true);
    band->showPlayerView(player);
    band->layoutIfNeeded();
    EXPECT_FALSE(band->isHidden());
    EXPECT_FALSE(player->isHidden());
    EXPECT_EQ(band->playerView(), player);
    expectRect(player->frame(), {wScale(69.5), hScale(28), wScale(575), hScale(323)});

    // Full screen: the host enlarges the band, the player fills it.
    band->setFrame(ui::Screen::main().bounds());
    band->changeFullScreenMode(true);
    band->layoutIfNeeded();
    expectRect(player->frame(), ui::Screen::main().bounds());
    expectRect(band->bottomLine()->frame(), {0, hScale(379), 1280, hScale(0.5)});
    band->setFrame({0, 0, width, band->height()});
    band->changeFullScreenMode(false);
    band->layoutIfNeeded();
    expectRect(player->frame(), {wScale(69.5), hScale(28), wScale(575), hScale(323)});

    band->hidePlayerView();
    EXPECT_TRUE(band->isHidden());
    EXPECT_EQ(player->superview(), nullptr);
    EXPECT_EQ(band->playerView(), nullptr);
    EXPECT_TRUE(player->constraints().empty());
}

// The band never owns the player, and leaves alone a player the host has
// already moved elsewhere.
TEST_F(PlayerContainersTest, BandLeavesAMovedPlayerWhereItIs) {
    auto band = ui::make<WNPlayerView>();
    band->changeFullScreenMode(true);  // nothing shown yet: nothing to do
    EXPECT_TRUE(band->isHidden());
    EXPECT_TRUE(band->subviews().size() == 1);

    auto player = ui::make<ui::View>();
    band->showPlayerView(player);
    auto fullScreenHost = ui::make<ui::View>(ui::Rect{0, 0, 1280, 800});
    fullScreenHost->addSubview(player);
    band->hidePlayerView();
    EXPECT_TRUE(band->isHidden());
    EXPECT_FALSE(band->isShow());
    EXPECT_EQ(player->superview(), fullScreenHost.get());
    EXPECT_EQ(band->playerView(), player);

    std::weak_ptr<ui::View> weakPlayer = player;
    fullScreenHost.reset();
    player.reset();
    EXPECT_TRUE(weakPlayer.expired());
    EXPECT_EQ(band->playerView(), nullptr);
}

class CoverHost : public WNAutoPlayButtonViewDelegate {
public:
    void autoplayButtonDidClick(WNAutoPlayButtonView& cover) override { taps.push_back(&cover); }
    std::vector<WNAutoPlayButtonView*> taps;
};

// A tap on the play button (not elsewhere on the cover) reaches the host
// with the cover; a host that has gone hears nothing and nothing breaks.
TEST_F(PlayerContainersTest, CoverTapAsksTheHostToPlay) {
    auto host = std::make_shared<CoverHost>();
    auto cover = WNAutoPlayButtonView::buttonWithDelegate(host);
    auto window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    cover->setFrame({100, 100, 400, 225});
    window->addSubview(cover);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    ui::Rect button = cover->playButton()->frame();
    EXPECT_NEAR(button.origin.x + button.size.width / 2, 200, 1e-9);
    EXPECT_NEAR(button.origin.y + button.size.height / 2, 112.5, 1e-9);
    expectRect(cover->frontView()->frame(), {0, 0, 400, 225});

    ui::TouchSimulator touches(window);
    touches.tap({110, 110});
    EXPECT_TRUE(host->taps.empty());
    touches.tap({300, 212.5});
    ASSERT_EQ(host->taps.size(), 1u);
    EXPECT_EQ(host->taps[0], cover.get());

    host.reset();
    touches.tap({300, 212.5});  // no host any more
    EXPECT_EQ(cover->delegate(), nullptr);
}

TEST_F(PlayerContainersTest, CoverTakesTheVideoIdAndShowsThePlaceholder) {
    auto cover = WNAutoPlayButtonView::buttonWithDelegate(nullptr);
    EXPECT_DOUBLE_EQ(cover->frontView()->alpha(), 0.4);
    auto video = std::make_shared<NewsRichVideo>();
    video->data_vid = "20417";
    cover->setVideo(video);
    EXPECT_EQ(cover->tag(), 20417);
    EXPECT_EQ(cover->video(), video);
    ASSERT_TRUE(cover->imageView()->image());
    EXPECT_EQ(cover->imageView()->image()->name(), "2048x1536");
    EXPECT_EQ(cover->playButton()->imageForState(ui::ControlState::Normal)->name(), "miniplayer_btn_firstplay");
    EXPECT_EQ(cover->playButton()->imageForState(ui::ControlState::Highlighted)->name(),
              "miniplayer_btn_firstplay_press");

    cover->setAlpha(0);
    EXPECT_DOUBLE_EQ(cover->frontView()->alpha(), 0);
    EXPECT_DOUBLE_EQ(cover->alpha(), 1);
}

// The drawn cover: the picture darkened by the veil (to 60 %), and with
// the veil at 0 the picture as it is. PIL reads the PNGs.
TEST_F(PlayerContainersTest, CoverDrawsThePictureUnderTheVeil) {
    const std::string url = "http://127.0.0.1:9/cover.png";
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 160 * 90; ++i) rgba.insert(rgba.end(), {200, 100, 50, 255});
    ui::ImageCache::shared().storeImage(url, ui::Image::fromPixels(160, 90, rgba));

    auto cover = WNAutoPlayButtonView::buttonWithDelegate(nullptr);
    cover->setFrame({0, 0, 160, 90});
    auto video = std::make_shared<NewsRichVideo>();
    video->data_vid = "7";
    video->imageUrl = url;
    cover->setVideo(video);
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "veiled.png", ui::ViewRenderer::imageOfView(*cover, {.opaque = true})->pngData());
    cover->setAlpha(0);
    testsupport::writeFile(dir / "plain.png", ui::ViewRenderer::imageOfView(*cover, {.opaque = true})->pngData());
    std::string out = ui::runPython(R"(
import sys
from PIL import Image
d = sys.argv[1]
for name in ('veiled', 'plain'):
    print(name, Image.open(d + '/' + name + '.png').convert('RGB').getpixel((5, 5)))
)",
                                    dir.path());
    EXPECT_NE(out.find("veiled (120, 60, 30)"), std::string::npos) << out;
    EXPECT_NE(out.find("plain (200, 100, 50)"), std::string::npos) << out;
}

}  // namespace
