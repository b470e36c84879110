#include "apps/wnapp/SportsWalk.h"

#include <algorithm>
#include <iostream>

#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/Data/Record/WNStatisticTableViewCell.h"
#include "Classes/Data/Squads/WNFootballSquadsView.h"
#include "Classes/Data/Squads/WNSquadsPlayer.h"
#include "Classes/Data/WNDataItemViewController.h"
#include "Classes/Data/WNDataViewController.h"
#include "Classes/Data/WNRankViewController.h"
#include "Classes/Data/WNSquadsFootballViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Root/WNTabBarButton.h"
#include "Classes/Root/WNTabBarController.h"
#include "NetworkService/Model/Rank.h"
#include "NetworkService/Model/Squads.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpSession.h"
#include "platform/ui/HtmlDocument.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/WKWebView.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kPollInterval = 0.2;
// A screen counts as shown once nothing has been in flight for this long.
constexpr double kQuiet = 1.0;
constexpr const char* kDataTabTitle = "数据";
constexpr size_t kDataTabIndex = 3;

}  // namespace

SportsWalk::SportsWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout)
    : window_(std::move(window)), steps_(std::move(steps)), screenshot_(std::move(screenshot)), timeout_(timeout) {}

SportsWalk::~SportsWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void SportsWalk::start(Done done) {
    done_ = std::move(done);
    startedAt_ = lastBusy_ = foundation::Clock::wallSeconds();
    timer_ = foundation::RunLoop::main().every(kPollInterval, [this] { step(); });
}

void SportsWalk::step() {
    const double now = foundation::Clock::wallSeconds();
    if (net::HttpSession::tasksInFlight() > 0) lastBusy_ = now;
    if (now - startedAt_ > timeout_) {
        const char* where[] = {"opening the data tab", "waiting for the rank page", "waiting for the 详情 tab",
                               "waiting for the 阵容 tab"};
        return finish(false, where[static_cast<int>(stage_)]);
    }
    bool quiet = now - lastBusy_ >= kQuiet;
    switch (stage_) {
        case Stage::OpenTab:
            if (openTab()) stage_ = Stage::WaitForRankPage;
            return;
        case Stage::WaitForRankPage:
            if (!rankPageShows() || !quiet) return;
            showRankPage();
            openMatch();
            stage_ = Stage::WaitForDetails;
            return;
        case Stage::WaitForDetails:
            if (!detailsShow() || !quiet) return;
            showDetails();
            stage_ = Stage::WaitForLineUp;
            return;
        case Stage::WaitForLineUp:
            if (!lineUpShows() || !quiet) return;
            showLineUp();
            return finish(ok_, "writing the pictures");
        case Stage::Done: return;
    }
}

bool SportsWalk::openTab() {
    if (walk::closeFirstStartPanel(*window_)) return false;
    auto* tabs = dynamic_cast<WNTabBarController*>(window_->rootViewController().get());
    if (!tabs || tabs->presentedViewController() || !tabs->leftTabBarView()) return false;
    auto button = walk::findView<WNTabBarButton>(tabs->leftTabBarView(), [](const WNTabBarButton& candidate) {
        return candidate.titleForState(ui::ControlState::Normal) == kDataTabTitle;
    });
    if (!button || !walk::tapCentre(*window_, button) || tabs->selectedIndex() != kDataTabIndex) return false;
    std::cout << "data tab: tapped " << kDataTabTitle << " in the tab bar" << std::endl;
    return true;
}

namespace {

WNDataViewController* dataTab(ui::Window& window) {
    return walk::findController<WNDataViewController>(window.rootViewController().get());
}

std::shared_ptr<WNDataItemViewController> competitionPage(ui::Window& window) {
    auto* tab = dataTab(window);
    return tab ? std::dynamic_pointer_cast<WNDataItemViewController>(tab->magicController()->currentViewController())
               : nullptr;
}

std::shared_ptr<WNRankViewController> rankPage(ui::Window& window) {
    auto page = competitionPage(window);
    return page ? std::dynamic_pointer_cast<WNRankViewController>(page->magicController()->currentViewController())
                : nullptr;
}

// The texts of the visible labels at and under the view, in tree order.
void collectTexts(const ui::View& view, std::vector<std::string>& texts) {
    if (view.isHidden()) return;
    if (auto* label = dynamic_cast<const ui::Label*>(&view); label && !label->text().empty())
        texts.push_back(label->text());
    for (const auto& subview : view.subviews()) collectTexts(*subview, texts);
}

std::string joined(const std::vector<std::string>& texts) {
    std::string line;
    for (const auto& text : texts) line += (line.empty() ? "" : " | ") + text;
    return line;
}

}  // namespace

bool SportsWalk::rankPageShows() {
    auto page = rankPage(*window_);
    return page && page->rank() && page->webView()->document() && !page->webView()->isLoading();
}

void SportsWalk::showRankPage() {
    auto* tab = dataTab(*window_);
    auto competition = competitionPage(*window_);
    auto page = rankPage(*window_);
    std::cout << "data tab: competitions " << joined(tab->titleArray()) << std::endl;
    std::vector<std::string> lists;
    for (const auto& rank : competition->rankItemArray()) lists.push_back(rank->type());
    std::cout << "data tab: " << tab->titleArray().front() << " rank lists " << joined(lists) << std::endl;
    std::cout << "data tab: rank page " << page->rank()->type() << " at " << page->webView()->URL() << std::endl;
    std::cout << "rank page view tree:" << std::endl << ui::ViewDump::dump(*page->view()) << std::flush;
    if (!steps_.dataScreenshot.empty()) ok_ = screenshot_(steps_.dataScreenshot) && ok_;
}

void SportsWalk::openMatch() {
    auto delegate = AppDelegate::shared();
    matchPage_ = std::make_shared<WNMatchDetailViewController>();
    matchPage_->matchId = steps_.matchId;
    matchPage_->isSeparatePage = true;
    auto top = delegate ? delegate->firstViewController() : nullptr;
    if (top && top->navigationController()) top->navigationController()->pushViewController(matchPage_, true);
    std::cout << "match page: opened match " << steps_.matchId << " on its own" << std::endl;
}

bool SportsWalk::detailsShow() {
    if (!matchPage_ || !matchPage_->match() || !matchPage_->isViewLoaded()) return false;
    auto tab = matchPage_->actionVC();
    auto table = tab ? tab->actionTableView() : nullptr;
    return table && tab->statisticArray().size() == 2 && table->numberOfSections() > 2 &&
           table->numberOfRowsInSection(2) > 0;
}

void SportsWalk::showDetails() {
    auto tab = matchPage_->actionVC();
    auto table = tab->actionTableView();
    table->reloadData();
    // Scrolled to the statistics, so the picture shows the rows and records.
    auto rect = table->rectForSection(1);
    table->setContentOffset({0, rect.origin.y}, false);
    table->layoutIfNeeded();
    int records = 0;
    for (int section = 2; section < table->numberOfSections(); ++section)
        records += table->numberOfRowsInSection(section);
    std::cout << "details tab: " << table->numberOfRowsInSection(1) << " statistics rows, " << records << " record rows"
              << std::endl;
    for (const auto& cell : table->visibleCells())
        if (auto row = std::dynamic_pointer_cast<WNStatisticTableViewCell>(cell))
            std::cout << "details tab: " << row->leftScoreLabel()->text() << " " << row->statisticName()->text() << " "
                      << row->rightScoreLabel()->text() << std::endl;
    std::cout << "details tab view tree:" << std::endl << ui::ViewDump::dump(*tab->view()) << std::flush;
    if (!steps_.detailsScreenshot.empty()) ok_ = screenshot_(steps_.detailsScreenshot) && ok_;
    if (!steps_.detailsScrolledScreenshot.empty()) showWholeDetails();
    auto magic = matchPage_->magicController()->magicView();
    auto titles = matchPage_->categoryNamesForMagicView(*magic);
    auto lineUp = std::find(titles.begin(), titles.end(), "阵容");
    if (lineUp == titles.end()) {
        std::cout << "match page: has no 阵容 tab" << std::endl;
        return;
    }
    matchPage_->magicController()->switchToPage(static_cast<size_t>(lineUp - titles.begin()), false);
    std::cout << "match page: switched to its 阵容 tab (page " << magic->currentIndex() << ")" << std::endl;
}

// The table as tall as its content, so every block shows at once: the
// statistics, the record, the head-to-head meetings, both teams' recent
// and upcoming matches. The table then returns to its place.
void SportsWalk::showWholeDetails() {
    auto table = matchPage_->actionVC()->actionTableView();
    const ui::Rect frame = table->frame();
    const ui::Point offset = table->contentOffset();
    table->setContentOffset({0, 0}, false);
    table->setFrame({frame.origin.x, frame.origin.y, frame.width(), table->contentSize().height});
    table->layoutIfNeeded();
    for (int section = WNLiveActionViewController::kMeetings; section < table->numberOfSections(); ++section) {
        std::vector<std::string> texts;
        if (auto header = table->headerViewForSection(section)) collectTexts(*header, texts);
        std::cout << "details tab: block " << section << " (" << table->numberOfRowsInSection(section)
                  << " rows): " << joined(texts) << std::endl;
    }
    ok_ = walk::writePicture(steps_.detailsScrolledScreenshot,
                             [&] { return ui::ViewRenderer::imageOfView(*table, {.scale = 1, .opaque = true}); }) &&
          ok_;
    table->setFrame(frame);
    table->setContentOffset(offset, false);
    table->layoutIfNeeded();
}

bool SportsWalk::lineUpShows() {
    auto page = matchPage_ ? matchPage_->footballVC() : nullptr;
    return page && page->isViewLoaded() && page->listArray().size() == 2 && !page->leftView()->isHidden();
}

void SportsWalk::showLineUp() {
    auto page = matchPage_->footballVC();
    for (const auto& [side, pitch] : {std::pair{"left", page->leftView()}, std::pair{"right", page->rightView()}}) {
        std::vector<std::string> names;
        for (const auto& marker : pitch->players()) names.push_back(marker->nameLabel()->text());
        std::cout << "line-up tab: " << side << " pitch " << pitch->formationLabel()->text() << ": " << joined(names)
                  << std::endl;
    }
    std::cout << "line-up tab view tree:" << std::endl << ui::ViewDump::dump(*page->view()) << std::flush;
    if (!steps_.lineUpScreenshot.empty()) ok_ = screenshot_(steps_.lineUpScreenshot) && ok_;
}

void SportsWalk::finish(bool ok, const std::string& where) {
    foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    stage_ = Stage::Done;
    if (!ok) std::cout << "sports walk: gave up " << where << " after " << timeout_ << " s" << std::endl;
    if (done_) done_(ok);
}
