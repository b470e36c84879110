// The top bar: which controls each style and orientation lays out, the gaps
// between them, AirPlay coming and going, and the taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanelDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/VolumeView.h"

namespace {

using Panel = QMMediaPlayerCaptionControlPanel;

struct RecordingCaptionDelegate : QMMediaPlayerCaptionControlPanelDelegate {
    std::vector<std::string> taps;
    std::vector<bool> airPlay;
    void playerCaptionControlPanelDidTapOnStreamListButton(Panel&, ui::Button& b) override {
        taps.push_back(b.currentTitle());
    }
    void playerCaptionControlPanelDidTapOnShareButton(Panel&, ui::Button&) override { taps.push_back("share"); }
    void playerCaptionControlPanelDidTapOnExcerptsButton(Panel&, ui::Button& b) override {
        taps.push_back(b.currentTitle());
    }
    void playerCaptionControlPanelDidTapOnBufferButton(Panel&, ui::Button& b) override {
        taps.push_back(b.currentTitle());
    }
    void playerCaptionControlPanelAirPlayIsDetected(Panel&, bool detected) override { airPlay.push_back(detected); }
    void playerCaptionControlPanelDidTapOnBackToLiveButton(Panel&, ui::Button& b) override {
        taps.push_back(b.currentTitle());
    }
};

class CaptionControlPanelTest : public testing::Test {
protected:
    void TearDown() override { ui::VolumeView::setWirelessRoutesAvailable(false); }

    std::shared_ptr<Panel> makePanel(long style) {
        auto panel = std::make_shared<Panel>(style);
        panel->setDelegate(delegate);
        return panel;
    }
    static void layOut(Panel& panel, bool fullScreen, ui::Rect frame) {
        panel.setIsFullScreen(fullScreen);
        panel.setFrame(frame);
        panel.setNeedsUpdateConstraints();
        panel.layoutIfNeeded();
    }
    // The shown controls on the bar, left to right, with the points between
    // them and after the last: "title-24-buffer-...-share-10".
    static std::string row(Panel& panel) {
        std::vector<std::pair<std::string, std::shared_ptr<ui::View>>> named = {
            {"title", panel.titleLabel()},        {"backToLive", panel.backToLiveButton()},
            {"buffer", panel.bufferButton()},     {"excerpts", panel.excerptsButton()},
            {"stream", panel.streamListButton()}, {"AirPlay", panel.airPlayView()},
            {"share", panel.shareButton()}};
        std::erase_if(named, [&](auto& entry) {
            return !entry.second || entry.second->superview() != &panel || entry.second->isHidden();
        });
        std::sort(named.begin(), named.end(),
                  [](auto& a, auto& b) { return a.second->frame().minX() < b.second->frame().minX(); });
        std::string text;
        double right = 0;
        for (const auto& [name, view] : named) {
            if (!text.empty()) text += "-" + gap(view->frame().minX() - right) + "-";
            text += name;
            right = view->frame().maxX();
        }
        return text + "-" + gap(panel.bounds().width() - right);
    }
    static std::string gap(double points) {
        std::string text = std::to_string(points);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }

    std::shared_ptr<RecordingCaptionDelegate> delegate = std::make_shared<RecordingCaptionDelegate>();
};

TEST_F(CaptionControlPanelTest, CompactLandscapeRowKeepsItsGapsWhateverIsHidden) {
    struct Case {
        bool buffer, excerpts, stream, airPlay, share;
        const char* row;
    } cases[] = {
        {true, false, true, true, true, "title-24-buffer-24-stream-14-AirPlay-0-share-10"},
        {true, true, true, true, true, "title-24-buffer-24-excerpts-24-stream-14-AirPlay-0-share-10"},
        {false, true, false, false, true, "title-24-excerpts-10-share-10"},
        {false, false, false, true, false, "title-14-AirPlay-10"},
        {false, false, false, false, false, "title-10"},
    };
    auto panel = makePanel(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        panel->bufferButton()->setHidden(!c.buffer);
        panel->excerptsButton()->setHidden(!c.excerpts);
        panel->streamListButton()->setHidden(!c.stream);
        panel->airPlayView()->setHidden(!c.airPlay);
        panel->shareButton()->setHidden(!c.share);
        layOut(*panel, true, {0, 0, 1024, 64});
        EXPECT_EQ(row(*panel), c.row);
        EXPECT_EQ(panel->titleLabel()->frame().minX(), 50);
        EXPECT_EQ(panel->titleLabel()->frame().maxY(), 64 - 15);
    }
    layOut(*panel, true, {0, 0, 1024, 64});
    panel->bufferButton()->setHidden(false);
    panel->streamListButton()->setHidden(false);
    layOut(*panel, true, {0, 0, 1024, 64});
    EXPECT_EQ(panel->bufferButton()->frame(), (ui::Rect{1024 - 10 - 45 - 24 - 50, 28, 50, 22}));
    EXPECT_EQ(panel->streamListButton()->frame(), (ui::Rect{1024 - 10 - 45, 28, 45, 22}));
    EXPECT_EQ(panel->backgroundColor(), ui::Color::hex("#000000", 0.7));
    EXPECT_EQ(panel->backGroundImageView()->superview(), nullptr);
}

TEST_F(CaptionControlPanelTest, CompactPortraitShowsOnlyTheBackdropAndAirPlay) {
    auto panel = makePanel(0);
    layOut(*panel, false, {0, 0, 768, 44});
    EXPECT_EQ(row(*panel), "AirPlay-10");
    EXPECT_EQ(panel->airPlayView()->frame(), (ui::Rect{768 - 10 - 45, 44 - 12 - 22, 45, 22}));
    EXPECT_EQ(panel->backGroundImageView()->frame(), panel->bounds());
    for (auto view : std::vector<std::shared_ptr<ui::View>>{panel->titleLabel(), panel->bufferButton(),
                                                            panel->excerptsButton(), panel->shareButton()}) {
        EXPECT_EQ(view->superview(), nullptr);
    }
    layOut(*panel, true, {0, 0, 1024, 64});
    EXPECT_EQ(panel->backGroundImageView()->superview(), nullptr) << "landscape drops the backdrop";
}

TEST_F(CaptionControlPanelTest, HDLandscapeRowRunsFromTheRightEdge) {
    auto panel = makePanel(1);
    layOut(*panel, true, {0, 0, 1024, 80});
    EXPECT_EQ(row(*panel), "title-0-buffer-28-backToLive-0-AirPlay-0-share-0");
    EXPECT_EQ(panel->shareButton()->frame(), (ui::Rect{964, 10, 60, 60}));
    EXPECT_EQ(panel->airPlayView()->frame(), (ui::Rect{904, 10, 60, 60}));
    EXPECT_EQ(panel->backToLiveButton()->frame(), (ui::Rect{836, 26.5, 68, 27}));
    EXPECT_EQ(panel->titleLabel()->frame().minX(), 50);
    EXPECT_EQ(panel->titleLabel()->center().y, 50);
    EXPECT_EQ(panel->titleLabel()->font().pointSize(), 17);
    EXPECT_EQ(panel->backToLiveButton()->titleLabel()->font().pointSize(), 14);
    EXPECT_EQ(panel->backgroundColor(), ui::Color::hex("#222e36", 0.7));

    panel->backToLiveButton()->setHidden(true);
    panel->airPlayView()->setHidden(true);
    layOut(*panel, true, {0, 0, 1024, 80});
    EXPECT_EQ(row(*panel), "title-0-buffer-0-share-0") << "the complaint touches share without back to live";
}

TEST_F(CaptionControlPanelTest, HDPortraitShowsOnlyAirPlayUnlessAskedForTitleAndShare) {
    auto panel = makePanel(1);
    layOut(*panel, false, {0, 0, 768, 44});
    EXPECT_EQ(row(*panel), "AirPlay-10") << "whatever the hidden flags say";
    EXPECT_EQ(panel->airPlayView()->frame(), (ui::Rect{714, 0, 44, 44}));
    EXPECT_EQ(panel->backgroundColor(), ui::Color::clearColor());

    struct Case {
        bool backToLive, airPlay;
        const char* row;
    } cases[] = {{true, true, "title-0-backToLive-10-AirPlay-0-share-0"},
                 {true, false, "title-0-backToLive-10-share-0"},
                 {false, true, "title-0-AirPlay-0-share-0"},
                 {false, false, "title-0-share-0"}};
    panel->setIsShowInProtraitStyle(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        panel->backToLiveButton()->setHidden(!c.backToLive);
        panel->airPlayView()->setHidden(!c.airPlay);
        layOut(*panel, false, {0, 0, 768, 44});
        EXPECT_EQ(row(*panel), c.row);
        EXPECT_EQ(panel->titleLabel()->frame().minX(), 18);
    }
    EXPECT_EQ(panel->bufferButton()->superview(), nullptr);
    EXPECT_EQ(panel->backToLiveButton()->titleLabel()->font().pointSize(), 12);
    EXPECT_EQ(panel->shareButton()->frame(), (ui::Rect{724, 0, 44, 44}));
    EXPECT_EQ(panel->backgroundColor(), ui::Color::hex("#000000", 0.7));
}

TEST_F(CaptionControlPanelTest, AirPlayComingAndGoingRelaysOutAtOnceAndAlwaysTellsTheDelegate) {
    auto panel = makePanel(0);
    layOut(*panel, true, {0, 0, 1024, 64});
    ASSERT_TRUE(panel->airPlayView()->mpButton()) << "the control built its route button";
    ui::VolumeView::setWirelessRoutesAvailable(true);
    EXPECT_EQ(row(*panel), "title-24-buffer-24-excerpts-24-stream-14-AirPlay-0-share-10");
    ui::VolumeView::setWirelessRoutesAvailable(false);
    EXPECT_TRUE(panel->airPlayView()->isHidden());
    EXPECT_EQ(row(*panel), "title-24-buffer-24-excerpts-24-stream-10-share-10");
    panel->didBrowserAvailableAirplayDevices(false);  // reported again: nothing moves
    EXPECT_EQ(row(*panel), "title-24-buffer-24-excerpts-24-stream-10-share-10");
    ui::VolumeView::setWirelessRoutesAvailable(true);
    EXPECT_FALSE(panel->airPlayView()->isHidden());
    EXPECT_EQ(delegate->airPlay, (std::vector<bool>{true, false, false, true}));
}

TEST_F(CaptionControlPanelTest, TapsReachTheDelegateWithTheirButton) {
    auto compact = makePanel(0);
    auto hd = makePanel(1);
    for (auto& button : std::vector<std::shared_ptr<ui::Button>>{compact->excerptsButton(), compact->streamListButton(),
                                                                 compact->bufferButton(), compact->shareButton(),
                                                                 hd->backToLiveButton()}) {
        button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    }
    EXPECT_EQ(delegate->taps, (std::vector<std::string>{"相关", "标清", "投诉卡顿", "share", "回到直播"}));
    EXPECT_EQ(compact->bufferButton()->titleLabel()->font().pointSize(), 10);
    EXPECT_EQ(hd->bufferButton()->titleLabel()->font().pointSize(), 14);

    std::weak_ptr<RecordingCaptionDelegate> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired()) << "the bar does not keep its delegate";
    compact->shareButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
}

TEST_F(CaptionControlPanelTest, AnotherStyleBuildsNoStyleButtonsAndLaysOutNothing) {
    auto panel = makePanel(5);
    EXPECT_EQ(panel->backToLiveButton(), nullptr);
    EXPECT_EQ(panel->excerptsButton(), nullptr);
    EXPECT_EQ(panel->streamListButton(), nullptr);
    EXPECT_TRUE(panel->subViewsDictionary().empty());
    layOut(*panel, true, {0, 0, 1024, 64});
    EXPECT_EQ(panel->subviews(), (std::vector<std::shared_ptr<ui::View>>{panel->airPlayView()}));
    EXPECT_TRUE(panel->constraintsList().empty());
    EXPECT_EQ(makePanel(1)->airPlayView()->volumeFrame(), (ui::Rect{0, 0, 45, 45}));
    EXPECT_EQ(makePanel(0)->airPlayView()->volumeFrame(), (ui::Rect{0, 0, 45, 22}));
}

}  // namespace
