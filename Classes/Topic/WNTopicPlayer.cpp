#include "Classes/Topic/WNTopicPlayer.h"

#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

namespace WNTopicPlayer {

namespace {

constexpr const char* kExcerptsTitle = "相关";

}  // namespace

std::shared_ptr<QMMediaPlayerViewController> make(const std::shared_ptr<QMMediaViewControllerDelegate>& delegate) {
    auto player =
        std::make_shared<QMMediaPlayerViewController>(QMMediaPlayerViewController::kAppearenceStyleHD, delegate);
    player->setNeedsNavBarInPortraitForiPad(false);
    player->setDisableReplayView(true);
    return player;
}

void setPlayList(QMMediaPlayerViewController& player,
                 const std::vector<std::shared_ptr<QMMediaPlayRequest>>& requests) {
    player.setPlayRequestSet(QMMediaEpisodePickerView::Requests(requests));
    if (auto bar = player.mediaPlayerNavigationBar())
        if (auto button = bar->excerptsButton()) button->setTitle(kExcerptsTitle, ui::ControlState::Normal);
}

}  // namespace WNTopicPlayer
