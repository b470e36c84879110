#include "apps/wnapp/TopicWalk.h"

#include <iostream>

#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "Classes/Root/WNTabBarButton.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "Classes/Topic/WNTopicViewController.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"

namespace {

// Seconds between two looks at the screen.
constexpr double kTopicPollInterval = 0.2;
constexpr const char* kTopicsTabTitle = "专题";
// The push kind that opens a topic's own page.
constexpr const char* kTopicPushType = "4";

// The player plays and its layer holds a decoded picture.
bool playsWithPicture(const std::shared_ptr<QMMediaPlayerViewController>& player) {
    if (!player || player->currentMediaPlayerState() != QMMediaPlayerStatePlaying) return false;
    return !player->displayView()->videoLayerView().playerLayer().currentFrame().empty();
}

}  // namespace

TopicWalk::TopicWalk(std::shared_ptr<ui::Window> window, std::string screenshot, Screenshot write, double timeout,
                     std::string pageScreenshot)
    : window_(std::move(window)),
      screenshot_(std::move(screenshot)),
      pageScreenshot_(std::move(pageScreenshot)),
      write_(std::move(write)),
      timeout_(timeout) {}

TopicWalk::~TopicWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void TopicWalk::start(Done done) {
    done_ = std::move(done);
    startedAt_ = foundation::Clock::wallSeconds();
    timer_ = foundation::RunLoop::main().every(kTopicPollInterval, [this] { step(); });
}

WNTopicViewController* TopicWalk::topicTab() const {
    return walk::findController<WNTopicViewController>(window_->rootViewController().get());
}

void TopicWalk::step() {
    if (foundation::Clock::wallSeconds() - startedAt_ > timeout_) {
        const char* where[] = {"opening the Topics tab", "waiting for the topic's video",
                               "waiting for the topic page's video and comments",
                               "scrolling the topic page to its comments"};
        finish(false, std::string(where[static_cast<int>(stage_)]) + " after " +
                          std::to_string(static_cast<int>(timeout_)) + " s");
        return;
    }
    switch (stage_) {
        case Stage::OpenTab:
            if (openTab()) stage_ = Stage::WaitForPicture;
            return;
        case Stage::WaitForPicture:
            if (!pictureShows()) return;
            showTab();
            if (!screenshot_.empty() && !write_(screenshot_)) return finish(false, "writing the tab's picture");
            if (pageScreenshot_.empty()) return finish(true, "");
            openTopicPage();
            return;
        case Stage::WaitForTopicPage:
            if (topicPageShows() && tapCommentButton()) stage_ = Stage::WaitForComments;
            return;
        case Stage::WaitForComments:
            if (!commentsShow()) return;
            showTopicPage();
            finish(write_(pageScreenshot_), "writing the topic page's picture");
            return;
        case Stage::Done: return;
    }
}

bool TopicWalk::openTab() {
    if (walk::closeFirstStartPanel(*window_)) return false;
    auto* tabs = dynamic_cast<WNTabBarController*>(window_->rootViewController().get());
    if (!tabs || tabs->presentedViewController() || !tabs->leftTabBarView()) return false;
    auto button = walk::findView<WNTabBarButton>(tabs->leftTabBarView(), [](const WNTabBarButton& candidate) {
        return candidate.titleForState(ui::ControlState::Normal) == kTopicsTabTitle;
    });
    if (!button || !walk::tapCentre(*window_, button)) return false;
    if (tabs->selectedIndex() != WNTopicViewController::kTopicTabIndex) return false;
    std::cout << "topics tab: tapped " << kTopicsTabTitle << " in the tab bar" << std::endl;
    return true;
}

bool TopicWalk::pictureShows() {
    auto* tab = topicTab();
    return tab && tab->request() && playsWithPicture(tab->mediaViewController());
}

void TopicWalk::showTab() {
    auto* tab = topicTab();
    auto pane = tab->detailViewController();
    std::string names;
    for (const auto& topic : tab->listViewController()->listArray())
        names += (names.empty() ? "" : " | ") + topic->name();
    std::cout << "topics tab: the list shows " << names << std::endl;
    std::cout << "topics tab: chose \"" << (tab->currentTopic() ? tab->currentTopic()->name() : "") << "\""
              << std::endl;
    std::cout << "topics tab: the player plays " << tab->request()->identifier << " \"" << tab->request()->resourceName
              << "\" of " << pane->showVideos().size() << " videos" << std::endl;
    pane->view()->layoutIfNeeded();
    std::cout << "topics pane view tree:" << std::endl << ui::ViewDump::dump(*pane->view()) << std::flush;
}

WNTopicDetailViewController* TopicWalk::topicPage() const {
    auto* tab = topicTab();
    auto* navigation = tab ? tab->navigationController() : nullptr;
    return navigation ? dynamic_cast<WNTopicDetailViewController*>(navigation->topViewController().get()) : nullptr;
}

// The user left the application, a topic push arrived, and the user tapped
// it: the application opens the topic's page over the tab it shows.
void TopicWalk::openTopicPage() {
    std::string topicId = topicTab()->currentTopic()->programIdText();
    auto& application = ui::Application::shared();
    application.enterBackground();
    application.deliverRemoteNotification({{"type", kTopicPushType}, {"topicId", topicId}});
    application.becomeActive();
    std::cout << "topic page: a topic push for " << topicId << " was tapped in the background" << std::endl;
    stage_ = Stage::WaitForTopicPage;
    startedAt_ = foundation::Clock::wallSeconds();
}

bool TopicWalk::topicPageShows() {
    auto* page = topicPage();
    if (!page || !page->isAppear || !page->request() || !page->commentVC()) return false;
    return !page->commentVC()->commentList().empty() && playsWithPicture(page->mediaViewController());
}

bool TopicWalk::tapCommentButton() {
    auto* page = topicPage();
    auto button = page->commentBtn.lock();
    if (!button || !walk::tapCentre(*window_, button)) return false;
    std::cout << "topic page: tapped the bar's comment button" << std::endl;
    return true;
}

// The column has scrolled to the comments (the player floats under the bar)
// and stands still.
bool TopicWalk::commentsShow() {
    auto* page = topicPage();
    if (!page || !page->isOut()) return false;
    double offset = page->contentView()->contentOffset().y;
    bool still = offset == lastOffset_;
    lastOffset_ = offset;
    return still;
}

void TopicWalk::showTopicPage() {
    auto* page = topicPage();
    std::cout << "topic page: \"" << page->topicDetail()->title() << "\" plays " << page->request()->identifier << " \""
              << page->request()->resourceName << "\" of " << page->showVideos().size() << " videos" << std::endl;
    std::cout << "topic page: " << page->commentVC()->commentList().size() << " comments shown" << std::endl;
    page->view()->layoutIfNeeded();
    std::cout << "topic page view tree:" << std::endl << ui::ViewDump::dump(*page->view()) << std::flush;
}

void TopicWalk::finish(bool ok, const std::string& where) {
    foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    stage_ = Stage::Done;
    if (!ok) std::cout << "topics tab: gave up " << where << std::endl;
    if (done_) done_(ok);
}
