#include "apps/wnapp/MatchNewsWalk.h"

#include <algorithm>
#include <iostream>

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Helpers/Refresh/WNRefreshCollectionView.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/News/WNRelatedNewsController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/News.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"

namespace {

// A page is written once nothing has been in flight for this long (its
// pictures are in).
constexpr double kQuietSeconds = 0.5;

}  // namespace

MatchNewsWalk::MatchNewsWalk(std::shared_ptr<ui::Window> window, std::shared_ptr<WNMatchDetailViewController> matchPage,
                             std::string picture, Screenshot screenshot, double timeout)
    : window_(std::move(window)),
      matchPage_(std::move(matchPage)),
      picture_(std::move(picture)),
      screenshot_(std::move(screenshot)),
      timeout_(timeout) {}

MatchNewsWalk::~MatchNewsWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void MatchNewsWalk::start(Done done) {
    done_ = std::move(done);
    if (!tapCard()) {
        std::cout << "news from match: no card of the 新闻 tab opened a news page" << std::endl;
        return finish(false, "");
    }
    timer_ = walk::pollUntil(
        timeout_, [this] { return articleShows(); },
        [this](bool shown) {
            if (!shown) return finish(false, "waiting for the news page");
            if (!isVideoArticle()) return waitForQuiet();
            timer_ = walk::pollUntil(
                timeout_, [this] { return videoPlays() || videoFailed(); },
                [this](bool) {
                    reportVideo();
                    waitForQuiet();
                });
        });
}

void MatchNewsWalk::waitForQuiet() {
    timer_ = walk::whenQuiet(kQuietSeconds, timeout_, [this](bool) { showArticle(); });
}

// The first video article's card, else the first card, tapped where it shows.
bool MatchNewsWalk::tapCard() {
    auto tab = matchPage_->newsVC();
    const auto& rows = tab->newsArray();
    if (rows.empty()) return false;
    auto video =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row->newsType() == News::kVideoArticle; });
    size_t index = video == rows.end() ? 0 : static_cast<size_t>(video - rows.begin());
    chosen_ = rows[index];
    // The card's cell as the grid shows it takes the tap.
    auto grid = tab->collectionView();
    const auto path = ui::IndexPath::forItem(static_cast<int>(index), 0);
    if (!grid->cellForItemAtIndexPath(path)) return false;
    grid->tapItemAtIndexPath(path);
    std::cout << "news from match: tapped the card of article " << chosen_->newsIdText() << " \"" << chosen_->name()
              << "\"" << std::endl;
    return newsPage() != nullptr;
}

std::shared_ptr<WNNewsDetailViewController> MatchNewsWalk::newsPage() const {
    auto* navigation = matchPage_->navigationController();
    return navigation ? std::dynamic_pointer_cast<WNNewsDetailViewController>(navigation->topViewController())
                      : nullptr;
}

bool MatchNewsWalk::articleShows() const {
    auto page = newsPage();
    return page && page->isAppear && page->newsDetail();
}

bool MatchNewsWalk::isVideoArticle() const {
    auto page = newsPage();
    return page && page->newsDetail() && page->newsDetail()->newsType() == News::kVideoArticle;
}

std::shared_ptr<QMMediaPlayerViewController> MatchNewsWalk::player() const {
    auto page = newsPage();
    return page && page->hasPlayer() ? page->mediaViewController() : nullptr;
}

bool MatchNewsWalk::videoPlays() const {
    auto player = this->player();
    return player && player->currentMediaPlayerState() == QMMediaPlayerStatePlaying &&
           !player->displayView()->videoLayerView().playerLayer().currentFrame().empty();
}

// The player gave up: it stays so until someone taps its retry.
bool MatchNewsWalk::videoFailed() const {
    auto player = this->player();
    return player && player->currentMediaPlayerState() == QMMediaPlayerStateFailed;
}

// A video that does not play is said, and the walk goes on: the page, its
// picture and the way back are still worth seeing.
void MatchNewsWalk::reportVideo() {
    if (videoPlays()) {
        std::cout << "news from match: the video plays with a picture" << std::endl;
        return;
    }
    auto player = this->player();
    std::cout << "news from match: the video did not play: ";
    if (!player)
        std::cout << "the page has no player";
    else if (videoFailed())
        std::cout << "the player failed with error " << player->lastErrorIdentifier().value_or(0);
    else
        std::cout << "no picture after " << timeout_ << " s (player state " << player->currentMediaPlayerState() << ")";
    std::cout << std::endl;
}

void MatchNewsWalk::showArticle() {
    auto page = newsPage();
    if (!page) return finish(false, "on the news page, which closed");
    auto title = page->titleView() ? page->titleView()->titleLabel() : nullptr;
    std::cout << "news from match: the news page shows \"" << (title ? title->text() : page->newsDetail()->name())
              << "\" (opened as \"" << page->title() << "\")" << std::endl;
    std::cout << "news from match view tree:" << std::endl << ui::ViewDump::dump(*page->view()) << std::flush;
    if (!picture_.empty() && !screenshot_(picture_)) return finish(false, "writing the picture");
    goBack();
}

void MatchNewsWalk::goBack() {
    auto page = newsPage();
    auto back = page ? page->backButton.lock() : nullptr;
    if (!back || !walk::tapCentre(*window_, back)) return finish(false, "tapping the back button");
    std::cout << "news from match: tapped the back button" << std::endl;
    timer_ = walk::pollUntil(
        timeout_, [this] { return !newsPage() && matchPage_->isAppeared() && !matchPage_->isPushed; },
        [this](bool back) {
            if (!back) return finish(false, "waiting for the match page");
            std::cout << "news from match: back on the match page of " << matchPage_->match()->programId() << " ("
                      << (matchPage_->isTranslated() ? "translated" : "beside the hall") << ")" << std::endl;
            finish(true, "");
        });
}

void MatchNewsWalk::finish(bool ok, const std::string& where) {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    if (!ok && !where.empty())
        std::cout << "news from match: gave up " << where << " after " << timeout_ << " s" << std::endl;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(ok);
}
