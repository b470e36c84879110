// The bullet-comment overlay on the virtual clock: lanes, flight times, the
// waiting buffer and its drain, the rich chat bullet, and a drawing of
// bullets in flight checked with PIL.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "QMMediaPlayerKit/Classes/UI/PXBulletItem.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletLabel.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletModel.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletTrack.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletViewDataSource.h"
#include "QMMediaPlayerKit/Classes/UI/WNBubbletModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewRenderer.h"
#include "tests/support/TestSupport.h"

namespace {

// Flies a plain box of the width the model's duration field asks for, 20 high.
class BoxSource : public PXBulletViewDataSource {
public:
    std::shared_ptr<ui::View> bulletView(PXBulletView&, const std::shared_ptr<PXBulletModel>& model) override {
        ++asked;
        return std::make_shared<ui::View>(ui::Rect{0, 0, model->duration, 20});
    }
    int asked = 0;
};

class SilentSource : public PXBulletViewDataSource {
public:
    bool respondsTo(Operation) const override { return false; }
};

std::shared_ptr<PXBulletModel> bullet(double width, std::string message = "") {
    auto model = std::make_shared<PXBulletModel>();
    model->duration = width;  // read by BoxSource only; the overlay ignores it
    model->message = std::move(message);
    return model;
}

class BulletOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        foundation::RunLoop::main().resetForTesting();
        overlay = std::make_shared<PXBulletView>(ui::Rect{0, 20, 1024, 150});
        overlay->setDataSource(source);
        overlay->layoutIfNeeded();
    }
    void TearDown() override {
        overlay.reset();
        foundation::RunLoop::main().resetForTesting();
        foundation::Clock::useReal();
    }
    void advance(double seconds) {
        foundation::RunLoop::main().advance(seconds);
        now += seconds;
    }
    // Moves the clock to this many seconds after the test began.
    void advanceTo(double at) { advance(at - now); }
    std::shared_ptr<ui::View> shotView(size_t index) const { return overlay->subviews().at(index); }
    bool flying(const std::shared_ptr<PXBulletModel>& model) const {
        auto shown = overlay->visibleBullets();
        return std::find(shown.begin(), shown.end(), model) != shown.end();
    }

    std::shared_ptr<BoxSource> source = std::make_shared<BoxSource>();
    std::shared_ptr<PXBulletView> overlay;
    double now = 0;
};

TEST_F(BulletOverlayTest, FlightAndLaneLockLastAsLongAsTheWidthsAsk) {
    struct Case {
        double overlayWidth, duration, bulletWidth;
        double flight, unlock;  // seconds
    } cases[] = {
        {1024, 8, 200, 9.5625, 1.7225},
        {1024, 8, 2048, 24, 16.16},  // wider than the overlay: locked longer than the duration
        {512, 4, 100, 4.78125, 0.86125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bulletWidth);
        foundation::RunLoop::main().resetForTesting();
        now = 0;
        overlay = std::make_shared<PXBulletView>(ui::Rect{0, 0, c.overlayWidth, 150});
        overlay->setDataSource(source);
        overlay->setBulletDuration(c.duration);
        overlay->layoutIfNeeded();
        auto model = bullet(c.bulletWidth);
        overlay->shootBullet(model);
        auto view = shotView(0);
        EXPECT_EQ(view->presentationFrame().origin.x, c.overlayWidth) << "enters at the right edge";
        EXPECT_EQ(view->frame().origin.x, -c.bulletWidth) << "bound for just past the left edge";
        EXPECT_TRUE(overlay->trackList()[0]->isLocked);

        advanceTo(c.unlock - 1e-3);
        EXPECT_TRUE(overlay->trackList()[0]->isLocked);
        advanceTo(c.unlock + 1e-3);
        EXPECT_FALSE(overlay->trackList()[0]->isLocked);
        advanceTo(c.flight - 1e-3);
        EXPECT_TRUE(flying(model));
        EXPECT_EQ(view->superview(), overlay.get());
        advanceTo(c.flight + 1e-3);
        EXPECT_FALSE(flying(model));
        EXPECT_EQ(view->superview(), nullptr);
    }
}

TEST_F(BulletOverlayTest, SixFillTheLanesTopDownAndTheSeventhTakesTheFirstLaneToOpen) {
    // Lane 3 gets the narrowest bullet, so it opens first: 100 x 8 / 1024 + 0.16 s.
    const double widths[] = {300, 300, 300, 100, 300, 300};
    std::vector<std::shared_ptr<PXBulletModel>> shot;
    for (double width : widths) {
        shot.push_back(bullet(width));
        overlay->shootBullet(shot.back());
    }
    for (int lane = 0; lane < 6; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_TRUE(overlay->trackList()[lane]->isLocked);
        EXPECT_EQ(overlay->trackList()[lane]->height, 25);
        EXPECT_EQ(shotView(lane)->frame().origin.y, 25 * lane + 2.5) << "centred in its lane";
    }
    auto seventh = bullet(50);
    overlay->shootBullet(seventh);
    ASSERT_EQ(overlay->bufferList().size(), 1u);
    ASSERT_TRUE(overlay->bulletTimer());
    EXPECT_EQ(overlay->bulletTimer()->timeInterval(), 0.1);

    const double unlock = 100 * 8.0 / 1024 + 0.16;
    advanceTo(unlock - 1e-3);
    EXPECT_FALSE(flying(seventh));
    advanceTo(unlock + 0.1 + 1e-3);
    ASSERT_TRUE(flying(seventh)) << "in within one drain period of the unlock";
    EXPECT_EQ(overlay->subviews().back()->frame().origin.y, 3 * 25 + 2.5);
    EXPECT_TRUE(overlay->bufferList().empty());
    EXPECT_FALSE(overlay->bulletTimer()) << "the timer goes with the last waiting bullet";
}

TEST_F(BulletOverlayTest, WaitingBulletsLeaveInOrderAsManyPerTickAsLanesAreFree) {
    for (int i = 0; i < 6; ++i) overlay->shootBullet(bullet(200));
    std::vector<std::shared_ptr<PXBulletModel>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(bullet(200));
        overlay->shootBullet(waiting.back());
    }
    std::weak_ptr<foundation::Timer> timer = overlay->bulletTimer();
    // Every lane opens at 1.7225 s; the drain ticks at 0.1 s steps.
    advanceTo(1.75);
    EXPECT_EQ(overlay->bufferList().size(), 8u);
    advanceTo(1.85);
    ASSERT_EQ(overlay->bufferList().size(), 2u);
    EXPECT_EQ(overlay->bufferList().front(), waiting[6]);
    for (int lane = 0; lane < 6; ++lane) {
        EXPECT_TRUE(flying(waiting[lane]));
        EXPECT_EQ(shotView(6 + lane)->frame().origin.y, 25 * lane + 2.5) << "the oldest takes the top lane";
    }
    EXPECT_FALSE(timer.expired()) << "still ticking while bullets wait";
    advanceTo(1.85 + 1.7225 + 0.1);
    EXPECT_TRUE(overlay->bufferList().empty());
    EXPECT_TRUE(timer.expired());
}

TEST_F(BulletOverlayTest, ClearingTheBufferDropsTheWaitingAndLetsTheFlyingLand) {
    for (int i = 0; i < 6; ++i) overlay->shootBullet(bullet(200));
    auto late = bullet(200);
    overlay->shootBullet(late);
    overlay->clearBuffer();
    EXPECT_TRUE(overlay->bufferList().empty());
    EXPECT_FALSE(overlay->bulletTimer());
    advanceTo(5);
    EXPECT_FALSE(flying(late));
    EXPECT_EQ(overlay->visibleBullets().size(), 6u);
    advanceTo(9.6);
    EXPECT_TRUE(overlay->subviews().empty());
    EXPECT_EQ(source->asked, 6) << "the dropped bullet never got a view";

    overlay->shootBullet(nullptr);
    EXPECT_TRUE(overlay->subviews().empty());
    EXPECT_TRUE(overlay->bufferList().empty());
}

TEST_F(BulletOverlayTest, LanesTakeTheirHeightAtLayoutAndNewLanesIgnoreOldUnlocks) {
    overlay = std::make_shared<PXBulletView>(ui::Rect{0, 0, 1024, 0});
    overlay->setDataSource(source);
    overlay->shootBullet(bullet(200));
    EXPECT_EQ(shotView(0)->frame().origin.y, -10) << "a lane without height";
    overlay->setFrame({0, 0, 1024, 150});
    overlay->layoutIfNeeded();
    EXPECT_EQ(overlay->trackList()[5]->position, (ui::Point{0, 125}));
    EXPECT_TRUE(overlay->trackList()[0]->isLocked) << "layout keeps the locks";

    auto oldLane = overlay->trackList()[0];
    overlay->setTrackCount(3);
    ASSERT_EQ(overlay->trackList().size(), 3u);
    EXPECT_EQ(overlay->trackList()[2]->position, (ui::Point{0, 100}));
    EXPECT_EQ(overlay->trackList()[2]->height, 50);
    overlay->shootBullet(bullet(2048));  // holds new lane 0 for 16.16 s
    advanceTo(2);
    EXPECT_FALSE(oldLane->isLocked);
    EXPECT_TRUE(overlay->trackList()[0]->isLocked) << "the old lane's unlock did not reach the new one";
}

TEST_F(BulletOverlayTest, WithoutASupplyingDataSourceBulletsAreOutlinedLabelsOfTheirTextSize) {
    auto silent = std::make_shared<SilentSource>();
    overlay->setDataSource(silent);
    EXPECT_EQ(overlay->bulletFlags(), 0u);
    auto model = bullet(0, "Hi 你好");
    model->textColor = ui::Color::whiteColor();
    overlay->shootBullet(model);
    auto label = std::dynamic_pointer_cast<PXBulletLabel>(shotView(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Hi 你好");
    EXPECT_EQ(label->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(label->font().pointSize(), 18);
    EXPECT_TRUE(label->showStroke());
    // 3 Latin advances of 0.5 em and 2 ideographs of 1 em at 18 points, plus 0.1.
    EXPECT_NEAR(label->frame().size.width, 63.1, 1e-9);
    EXPECT_NEAR(label->frame().size.height, 18 * 1.193359375, 1e-9);

    overlay->setDataSource(source);
    EXPECT_EQ(overlay->bulletFlags(), PXBulletView::kDataSourceSuppliesItems);
    std::weak_ptr<BoxSource> watch = source;
    source.reset();
    EXPECT_TRUE(watch.expired()) << "the overlay does not keep its data source";
    overlay->shootBullet(bullet(0, "still shown"));
    EXPECT_TRUE(std::dynamic_pointer_cast<PXBulletLabel>(shotView(1)));
}

TEST_F(BulletOverlayTest, PauseHoldsBulletsWhereTheyShowAndResumeSendsThemOn) {
    auto model = bullet(200);
    overlay->shootBullet(model);
    auto view = shotView(0);
    advanceTo(4);
    const double shownAt = view->presentationFrame().origin.x;
    overlay->pause();
    EXPECT_EQ(overlay->state(), PXBulletView::Paused);
    EXPECT_EQ(view->frame().origin.x, shownAt - 1);
    advanceTo(30);
    EXPECT_EQ(view->presentationFrame().origin.x, shownAt - 1) << "held past its old landing time";
    EXPECT_TRUE(flying(model));

    overlay->resume();
    EXPECT_EQ(overlay->state(), PXBulletView::Running);
    // On at the average speed of 128 points a second until its tail is out.
    const double rest = (shownAt - 1 + 200) / 128;
    advanceTo(30 + rest / 2);
    EXPECT_NEAR(view->presentationFrame().origin.x, (shownAt - 1 - 200) / 2, 1e-6);
    advanceTo(30 + rest + 1e-3);
    EXPECT_FALSE(flying(model));
    EXPECT_EQ(view->superview(), nullptr);
    overlay->stop();
    EXPECT_EQ(overlay->state(), PXBulletView::Stopped);
}

// The chat bullet: icon by role and side, the user's own bubble, the width.
TEST(BulletItemTest, IconBubbleAndWidthFollowRoleSideAndSender) {
    struct Case {
        const char* role;
        const char* camp;
        bool mine;
        long style;
        bool iconShown;
        const char* iconImage;  // "" when none is set; "logo" from the loader
        bool bubbleShown;
        double extra;
    } cases[] = {
        {"1", "1", false, 1, true, "bullet_V_ic_", false, 52},
        {"2", "0", true, 1, true, "bullet_operator_", false, 52},  // an operator's own bullet: no bubble
        {"0", "0", true, 1, false, "logo", true, 20},              // own bullet, no side: bubble, no icon
        {"0", "1", false, 1, true, "logo", false, 52},
        {"0", "2", true, 0, true, "logo", true, 41},
        {"", "0", false, 0, false, "logo", false, 20},
    };
    std::vector<std::string> loaded;
    PXBulletItem::setLogoLoader([&](const std::shared_ptr<ui::ImageView>& view, const std::string& url) {
        loaded.push_back(url);
        view->setImage(ui::Image::named("logo"));
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " camp " << c.camp << " mine " << c.mine);
        loaded.clear();
        auto model = std::make_shared<WNBubbletModel>();
        model->message = "好球";  // 2 ideographs: 40 points at 20
        model->font = ui::Font::systemFont(20);
        model->role = c.role;
        model->camp = c.camp;
        model->image = "http://127.0.0.1/logo.png";
        model->isMineBullet = c.mine;
        auto item = std::make_shared<PXBulletItem>();
        item->setAppearenceStyle(c.style);
        item->setModel(model);
        EXPECT_EQ(!item->iconView()->isHidden(), c.iconShown);
        const auto& icon = item->iconView()->image();
        EXPECT_EQ(icon ? icon->name() : "", c.iconImage);
        EXPECT_EQ(!item->bubbleView()->isHidden(), c.bubbleShown);
        EXPECT_EQ(item->frame().size, (ui::Size{40 + c.extra, 22}));
        EXPECT_EQ(item->titleLabel()->text(), "好球");
        const bool ordinary = std::string(c.role) != "1" && std::string(c.role) != "2";
        EXPECT_EQ(loaded.size(), ordinary ? 1u : 0u) << "the logo is fetched for ordinary senders only";
    }
    PXBulletItem::setLogoLoader(nullptr);
}

TEST(BulletItemTest, LaysOutIconAndTextByStyle) {
    struct Case {
        long style;
        const char* camp;
        ui::Rect icon;
        double textLeft, textRight;
    } cases[] = {
        {1, "1", {4, 0, 22, 22}, 32, 76},
        {0, "1", {3, 3, 16, 16}, 21, 65},
        {1, "0", {4, 0, 22, 22}, 5, 55},  // no icon: the text fills the item less 5 a side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto model = std::make_shared<WNBubbletModel>();
        model->message = "好球";
        model->font = ui::Font::systemFont(20);
        model->camp = c.camp;
        auto item = std::make_shared<PXBulletItem>();
        item->setAppearenceStyle(c.style);
        item->setModel(model);
        item->layoutIfNeeded();
        if (!item->iconView()->isHidden()) {
            EXPECT_EQ(item->iconView()->frame(), c.icon);
        }
        EXPECT_EQ(item->titleLabel()->frame().minX(), c.textLeft);
        EXPECT_EQ(item->titleLabel()->frame().maxX(), c.textRight);
        EXPECT_EQ(item->titleLabel()->frame().size.height, 22);
        EXPECT_EQ(item->bubbleView()->frame(), item->bounds());
    }
}

// Rich items fly at the size they gave themselves.
TEST_F(BulletOverlayTest, ARichItemKeepsItsOwnSize) {
    class ItemSource : public PXBulletViewDataSource {
    public:
        std::shared_ptr<ui::View> bulletView(PXBulletView&, const std::shared_ptr<PXBulletModel>& model) override {
            auto item = std::make_shared<PXBulletItem>();
            item->setAppearenceStyle(1);
            item->setModel(std::dynamic_pointer_cast<WNBubbletModel>(model));
            return item;
        }
    };
    auto items = std::make_shared<ItemSource>();
    overlay->setDataSource(items);
    auto model = std::make_shared<WNBubbletModel>();
    model->message = "好球";
    model->font = ui::Font::systemFont(20);
    model->camp = "0";
    overlay->shootBullet(model);
    EXPECT_EQ(shotView(0)->frame(), (ui::Rect{-60, 1.5, 60, 22}));
}

// A drawing of three bullets in flight, read back by PIL: each lane's bright
// text lies where the bullet shows at that moment, with its dark outline.
TEST_F(BulletOverlayTest, ADrawingShowsBulletsOnTheirWayWithOutlines) {
    overlay->setDataSource(std::weak_ptr<PXBulletViewDataSource>());
    overlay->setFrame({0, 0, 1024, 150});
    auto screen = std::make_shared<ui::View>(ui::Rect{0, 0, 1024, 150});
    screen->setBackgroundColor(ui::Color::hex("#406080"));
    screen->addSubview(overlay);
    const char* messages[] = {"好球！好球！", "Goal goal goal", "加油 加油"};
    for (const char* message : messages) {
        auto model = bullet(0, message);
        model->textColor = ui::Color::whiteColor();
        model->font = ui::Font::systemFont(20);
        overlay->shootBullet(model);
        advance(0.3);  // sooner than any lane opens again
    }
    advanceTo(4);
    testsupport::TempDir dir;
    auto picture = ui::ViewRenderer::imageOfView(*screen, {});
    testsupport::writeFile(dir.path() / "overlay.png", picture->pngData());

    const char* script = R"PY(
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
w, h = img.size
px = img.load()
backdrop = sum(px[0, 0])
for lane in range(3):
    top, bottom = lane * 25, lane * 25 + 25
    white = [x for x in range(w) for y in range(top, bottom) if min(px[x, y]) > 220]
    # Darker than the backdrop: only the black outline blends that way.
    dark = sum(1 for x in range(w) for y in range(top, bottom) if sum(px[x, y]) < backdrop - 60)
    print(lane, min(white) if white else -1, max(white) if white else -1, dark)
)PY";
    testsupport::writeFile(dir.path() / "lanes.py", script);
    std::string output;
    ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 '" + (dir.path() / "lanes.py").string() + "' '" +
                                          (dir.path() / "overlay.png").string() + "'",
                                      &output),
              0)
        << output;
    std::istringstream lines(output);
    for (int lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE(lane);
        int index = -1, first = -1, last = -1, dark = 0;
        lines >> index >> first >> last >> dark;
        ASSERT_EQ(index, lane) << output;
        const ui::Rect shown = shotView(lane)->presentationFrame();
        EXPECT_GT(shown.minX(), 0) << "the bullet is mid-screen";
        EXPECT_LT(shown.maxX(), 1024);
        EXPECT_GE(first, int(shown.minX()) - 2);
        EXPECT_LE(last, int(shown.maxX()) + 2);
        EXPECT_GT(last - first, shown.size.width / 2) << "text spans most of the bullet";
        EXPECT_GT(dark, 20) << "the outline shows";
    }
    EXPECT_LT(shotView(0)->presentationFrame().minX(), shotView(2)->presentationFrame().minX())
        << "the earliest bullet is furthest on";
}

}  // namespace
