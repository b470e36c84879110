#include "apps/wnapp/NewsWalk.h"

#include <algorithm>
#include <iostream>

#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/News/WNNewsCollectionView.h"
#include "Classes/News/WNNewsContentController.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/News/WNNewsItemViewController.h"
#include "Classes/News/WNNewsViewController.h"
#include "Classes/Root/WNTabBarButton.h"
#include "Classes/Root/WNTabBarController.h"
#include "NetworkService/Model/News.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"

namespace {

// Seconds between two looks at the screen.
constexpr double kPollInterval = 0.2;
// The pane counts as shown once no request or picture has been in flight
// for this long (the pictures that came last have faded in).
constexpr double kQuiet = 1.0;
// Points of the pane left below the related news when it is scrolled to them.
constexpr double kRelatedMargin = 20;
constexpr const char* kNewsTabTitle = "新闻";

std::string joined(const std::vector<std::shared_ptr<News>>& rows, size_t most) {
    std::string text;
    for (size_t i = 0; i < rows.size() && i < most; ++i) text += (i ? " | " : "") + rows[i]->name();
    return rows.size() > most ? text + " | ..." : text;
}

void printRect(const char* what, const ui::View& view, ui::Window& window) {
    ui::Rect area = view.convertRectTo(view.bounds(), &window);
    std::cout << what << area.minX() << "," << area.minY() << "," << area.width() << "," << area.height() << std::endl;
}

}  // namespace

NewsWalk::NewsWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout)
    : window_(std::move(window)), steps_(std::move(steps)), screenshot_(std::move(screenshot)), timeout_(timeout) {}

NewsWalk::~NewsWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void NewsWalk::start(Done done) {
    done_ = std::move(done);
    startedAt_ = lastBusy_ = foundation::Clock::wallSeconds();
    timer_ = foundation::RunLoop::main().every(kPollInterval, [this] { step(); });
}

WNNewsViewController* NewsWalk::newsTab() const {
    return walk::findController<WNNewsViewController>(window_->rootViewController().get());
}

std::shared_ptr<WNNewsItemViewController> NewsWalk::newsPage() const {
    auto* tab = newsTab();
    return tab ? std::dynamic_pointer_cast<WNNewsItemViewController>(tab->magicController()->currentViewController())
               : nullptr;
}

void NewsWalk::step() {
    const double now = foundation::Clock::wallSeconds();
    if (net::HttpSession::tasksInFlight() > 0) lastBusy_ = now;
    if (now - startedAt_ > timeout_) {
        const char* where[] = {"opening the News tab", "waiting for the news list", "waiting for the content pane",
                               "waiting for the video's picture", "waiting for the time labels to move"};
        finish(false, std::string(where[static_cast<int>(stage_)]) + " after " +
                          std::to_string(static_cast<int>(timeout_)) + " s");
        return;
    }
    switch (stage_) {
        case Stage::OpenTab:
            if (openTab()) stage_ = Stage::WaitForList;
            return;
        case Stage::WaitForList:
            if (pickArticle(steps_.newsId)) stage_ = Stage::WaitForPane;
            return;
        case Stage::WaitForPane:
            if (!paneIsComplete() || now - lastBusy_ < kQuiet) return;
            showPane();
            if (!ok_) return finish(false, "writing the pane's picture");
            if (steps_.videoNewsId == 0) return finish(true, "");
            if (!pickArticle(steps_.videoNewsId)) return finish(false, "finding the video article's row");
            stage_ = Stage::WaitForPicture;
            return;
        case Stage::WaitForPicture:
            if (!pictureShows()) return;
            if (!steps_.videoScreenshot.empty()) ok_ = screenshot_(steps_.videoScreenshot);
            if (!ok_) return finish(false, "writing the video's picture");
            firstTimes_ = shownTimes();
            stage_ = Stage::WaitForTimes;
            return;
        case Stage::WaitForTimes:
            // The labels move on as the video plays.
            if (shownTimes() == firstTimes_) return;
            std::cout << "news page: the time labels read " << firstTimes_ << ", then " << shownTimes() << std::endl;
            finish(true, "");
            return;
        case Stage::Done: return;
    }
}

// The tab bar's own button takes the tap, as a finger would give it.
bool NewsWalk::openTab() {
    if (walk::closeFirstStartPanel(*window_)) return false;
    if (!walk::tapTab(*window_, kNewsTabTitle, WNNewsViewController::kNewsTabIndex)) return false;
    std::cout << "news tab: tapped " << kNewsTabTitle << " in the tab bar" << std::endl;
    return true;
}

// Taps the article's row once the list shows it; false until then.
bool NewsWalk::pickArticle(int64_t newsId) {
    auto* tab = newsTab();
    auto page = newsPage();
    if (!tab || !page) return false;
    auto list = page->listController();
    const auto& rows = list->listArray();
    auto row = std::find_if(rows.begin(), rows.end(), [newsId](const auto& news) { return news->newsId() == newsId; });
    if (row == rows.end()) return false;
    if (stage_ == Stage::WaitForList) {
        std::string names;
        for (const auto& name : tab->magicController()->magicView()->catNames())
            names += (names.empty() ? "" : " | ") + name;
        std::cout << "news tab: categories " << names << std::endl;
        std::cout << "news tab: " << WNNewsViewController::kRecommendTitle << " lists " << rows.size()
                  << " news: " << joined(rows, 3) << std::endl;
    }
    auto index = ui::IndexPath::forRow(static_cast<int>(row - rows.begin()), 0);
    list->myTableView()->scrollToRowAtIndexPath(index, ui::TableViewScrollPosition::None, false);
    list->myTableView()->tapRowAtIndexPath(index);
    std::cout << "news tab: picked article " << newsId << " \"" << (*row)->name() << "\"" << std::endl;
    return true;
}

bool NewsWalk::paneIsComplete() {
    auto page = newsPage();
    auto pane = page ? page->detailController() : nullptr;
    if (!pane || !pane->newsDetail() || pane->newsDetail()->newsId() != steps_.newsId) return false;
    auto title = pane->titleView();
    auto related = pane->collectionView();
    bool relatedShown = related && (!related->relatedNews().empty() || related->noDataView());
    return title && !title->isHidden() && pane->detailView() && relatedShown;
}

// The pane's parts as lines, its view tree, and the screen's picture. The
// title block stays put while the body scrolls up until the related news
// show at the bottom of the pane.
void NewsWalk::showPane() {
    auto page = newsPage();
    auto pane = page->detailController();
    pane->view()->layoutIfNeeded();
    scrollToRelated(*pane);
    auto title = pane->titleView();
    std::cout << "news pane: title \"" << (title->titleLabel() ? title->titleLabel()->text() : "") << "\", "
              << (title->timeLabel() ? title->timeLabel()->text() : "") << std::endl;
    std::cout << "news pane: body " << pane->detailView()->frame().size.height << " points high" << std::endl;
    auto related = pane->collectionView()->relatedNews();
    std::cout << "news pane: related lists " << related.size() << " news"
              << (related.empty() ? "" : ": " + joined(related, 3)) << std::endl;
    printRect("news pane: at ", *pane->view(), *window_);
    std::cout << "news pane view tree:" << std::endl << ui::ViewDump::dump(*pane->view()) << std::flush;
    if (!steps_.paneScreenshot.empty()) ok_ = screenshot_(steps_.paneScreenshot);
}

void NewsWalk::scrollToRelated(WNNewsContentController& pane) {
    auto scroll = pane.contentView();
    auto related = pane.collectionView();
    double height = scroll->bounds().size.height;
    double bottom = related->frame().maxY() + kRelatedMargin;
    double limit = std::max(scroll->contentSize().height - height, 0.0);
    double offset = std::clamp(bottom - height, 0.0, limit);
    scroll->setContentOffset({0, offset}, false);
    pane.view()->layoutIfNeeded();
    std::cout << "news pane: scrolled the body by " << offset << " points to the related news" << std::endl;
}

// The strip's player plays the video article's video with a picture.
bool NewsWalk::pictureShows() {
    auto page = newsPage();
    auto player = page ? page->mediaViewController() : nullptr;
    auto request = page ? page->request() : nullptr;
    if (!player || !request || player->currentMediaPlayerState() != QMMediaPlayerStatePlaying) return false;
    if (player->displayView()->videoLayerView().playerLayer().currentFrame().empty()) return false;
    std::cout << "news page: the player plays " << request->identifier << " (state 2), layout " << page->layoutStyle()
              << std::endl;
    printRect("news page: the picture shows; player strip at ", *page->playerBackground(), *window_);
    return true;
}

std::string NewsWalk::shownTimes() const {
    auto page = newsPage();
    auto player = page ? page->mediaViewController() : nullptr;
    if (!player) return {};
    const auto& bar = *player->mediaPlayerControlBar();
    return bar.startTimeLabel()->text() + " / " + bar.totalDurationLabel()->text();
}

void NewsWalk::finish(bool ok, const std::string& where) {
    foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    stage_ = Stage::Done;
    if (!ok) std::cout << "news tab: gave up " << where << std::endl;
    if (done_) done_(ok);
}
