// The player page's panel actions: back and full screen by style, the
// volume button, the bullet-comment switch and input, and the quality
// picker's choice switching the stream in the same player object.
#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerVolumeControl.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerView.h"
#include "QMMediaPlayerKit/Classes/UI/WNBubbletModel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "tests/player/PageReactionsTestSupport.h"

namespace {

using playertest::PageReactionsTest;
using Page = QMMediaPlayerViewController;
using Callback = QMMediaViewControllerDelegate::Callback;

class PlayerPagePanelActionsTest : public PageReactionsTest {
protected:
    QMMediaPlayerPlaybackControlPanel& panel() const { return *page->mediaPlayerControlBar(); }
    void tapBack() { page->backButtonAction(*page->backButton()); }
    void enterFullScreen() {
        page->transitionToFullScreenModel(true);
        settle();
    }
    static std::shared_ptr<WNBubbletModel> bullet(const std::string& text) {
        auto model = std::make_shared<WNBubbletModel>();
        model->message = text;
        return model;
    }
};

TEST_F(PlayerPagePanelActionsTest, BackLeavesFullScreenOrAsksTheHostToClose) {
    page->fireTimer();
    tapBack();
    EXPECT_EQ(host->takeCalls(), std::vector<std::string>{"willDismiss"});
    EXPECT_FALSE(page->kTimer()) << "the panels' timer goes with the page";

    enterFullScreen();
    host->takeCalls();
    tapBack();
    EXPECT_EQ(host->takeCalls(), std::vector<std::string>{"fullScreen 0"}) << "HD: the host leaves full screen";

    page->transitionToFullScreenModel(false);
    host->leftOut = {Callback::WillDismiss};
    page->fireTimer();
    host->takeCalls();
    tapBack();
    EXPECT_TRUE(host->takeCalls().empty());
    EXPECT_TRUE(page->kTimer()) << "a host that does not close the player keeps the timer running";

    makePage(Page::kAppearenceStyleCompact);
    enterFullScreen();
    ui::Screen::main().setSize({1024, 768});
    tapBack();
    EXPECT_FALSE(ui::Screen::main().isLandscape()) << "compact: the device turns back to portrait";
    page->playbackControlDidSelectPresentationMode(panel(), 0);
    EXPECT_TRUE(ui::Screen::main().isLandscape());
}

TEST_F(PlayerPagePanelActionsTest, TheFullScreenButtonAsksTheHostInTheHDStyle) {
    host->takeCalls();
    page->playbackControlDidSelectPresentationMode(panel(), 0);
    page->playbackControlDidSelectPresentationMode(panel(), 1);
    EXPECT_EQ(host->takeCalls(), (std::vector<std::string>{"fullScreen 1", "fullScreen 0"}));
}

TEST_F(PlayerPagePanelActionsTest, TheVolumeButtonWorksOnlyInFullScreen) {
    auto& volume = *page->soundControlView();
    page->playbackControlDidTapVolume(panel(), *panel().volumenControlButton());
    EXPECT_TRUE(volume.isHidden());
    enterFullScreen();
    page->playbackControlDidTapVolume(panel(), *panel().volumenControlButton());
    EXPECT_FALSE(volume.isHidden());
    EXPECT_TRUE(page->bulletEditButton()->isHidden());
    page->playbackControlDidTapVolume(panel(), *panel().volumenControlButton());
    EXPECT_TRUE(volume.isHidden());

    page->soundSliderValueChanged(*volume.slider());
    EXPECT_TRUE(page->isSoundSlideChangeValue());
    page->soundSlidersTouchUp(*volume.slider());
    foundation::RunLoop::main().advance(0.9);
    EXPECT_TRUE(page->isSoundSlideChangeValue()) << "the system's reports wait a second after the release";
    foundation::RunLoop::main().advance(0.2);
    EXPECT_FALSE(page->isSoundSlideChangeValue());
}

TEST_F(PlayerPagePanelActionsTest, SwitchingBulletCommentsOffHidesThemStoresTheChoiceAndDropsNewOnes) {
    page->setNeedsChatroomSwitch(true);
    enterFullScreen();
    ASSERT_FALSE(page->bulletView()->isHidden());
    host->takeCalls();
    page->playbackControlDidChangeSwitchValue(panel(), false);
    EXPECT_FALSE(page->isChatroomActive());
    EXPECT_TRUE(page->bulletView()->isHidden());
    EXPECT_TRUE(page->bulletEditButton()->isHidden());
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(Page::kBulletSwitchStateKey));
    EXPECT_EQ(host->takeCalls(), std::vector<std::string>{"chatRoom 0"});
    page->sendBullet(bullet("看不见"));
    EXPECT_TRUE(page->bulletView()->visibleBullets().empty());

    page->playbackControlDidChangeSwitchValue(panel(), true);
    EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey(Page::kBulletSwitchStateKey));
    page->sendBullet(bullet("好球"));
    ASSERT_EQ(page->bulletView()->visibleBullets().size(), 1u);
    EXPECT_EQ(page->bulletView()->visibleBullets()[0]->message, "好球");
}

TEST_F(PlayerPagePanelActionsTest, TheInputBarOpensForASignedInUserAndSendsFromButtonOrReturnKey) {
    startWaiting();
    host->takeCalls();
    auto& input = *page->bulletInputView();
    host->signedIn = false;
    page->bulletEditAction(*page->bulletEditButton());
    EXPECT_TRUE(input.isHidden());
    host->signedIn = true;
    page->bulletEditAction(*page->bulletEditButton());
    EXPECT_FALSE(input.isHidden());
    EXPECT_EQ(host->takeCalls(), (std::vector<std::string>{"login 0", "login 0"}));
    int inputEvents = 0;
    for (const auto& identifier : analytics->identifiers())
        inputEvents += identifier == "iosapp.match_detail_tap_input_barrage";
    EXPECT_EQ(inputEvents, 2) << "the input event is reported whatever the answer";

    input.textField()->setText("好球");
    page->bulletInputViewDidReturnMessage(input, "好球");
    EXPECT_TRUE(input.isHidden());
    EXPECT_EQ(input.textField()->text(), "");
    page->bulletEditAction(*page->bulletEditButton());
    input.textField()->setText("再来一个");
    page->sendButtonAction(*page->bulletEditButton());
    EXPECT_EQ(host->takeCalls(), (std::vector<std::string>{"send 好球", "login 0", "send 再来一个"}));
}

TEST_F(PlayerPagePanelActionsTest, TheQualityPickerSwitchesTheStreamInTheSamePlayer) {
    page->playbackControlPanelDidTapOnStreamListHDButton(panel(), *panel().streamListHDButton());
    EXPECT_FALSE(page->qualityPickerView()) << "no qualities, no picker";

    page->startToPlay(QMMediaPlayRequest::playRequestWithIdentifier("v-9", QMMediaStreamTypeVOD, "回放", ""));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return page->currentStreamItem() != nullptr; }, 20));
    settle();
    const auto& candidates = *page->mediaStreamSchedulingMetadata()->availableQualifiedStreamItems();
    size_t current = 0, other = 0;
    for (size_t index = 0; index < candidates.size(); ++index) {
        if (candidates[index] == page->currentStreamItem()) current = index;
        if (candidates[index]->qualityName() == "mp4_350") other = index;
    }
    page->playbackControlPanelDidTapOnStreamListHDButton(panel(), *panel().streamListHDButton());
    ASSERT_TRUE(page->qualityPickerView());
    auto& picker = *page->qualityPickerView();
    auto player = page->mediaPlayer();
    EXPECT_FALSE(page->qualityPickerViewDidSelectAtIndex(picker, int(current)))
        << "the playing quality changes nothing";
    EXPECT_TRUE(page->qualityPickerViewDidSelectAtIndex(picker, int(other)));
    EXPECT_EQ(page->currentStreamItem()->qualityName(), "mp4_350");
    EXPECT_EQ(page->mediaPlayer(), player);
    EXPECT_EQ(player->currentStreamItem()->qualityName(), "mp4_350");
    settle();
    EXPECT_EQ(panel().streamListHDButton()->titleForState(ui::ControlState::Normal), "流畅");
    ASSERT_TRUE(page->loadingBackGroundView());
    EXPECT_EQ(page->loadingBackGroundView()->tipsLabel()->text(), "正在缓冲，请稍候");
    EXPECT_FALSE(page->qualityPickerViewDidSelectAtIndex(picker, int(candidates.size()))) << "out of range";
}

}  // namespace
