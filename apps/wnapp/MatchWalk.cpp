#include "apps/wnapp/MatchWalk.h"

#include <algorithm>
#include <iostream>

#include "Classes/Helpers/Refresh/WNRefreshCollectionView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Live/PXCalendarView.h"
#include "Classes/Live/WNCalendarCell.h"
#include "Classes/Live/WNCalendarHeader.h"
#include "Classes/Live/WNCalendarView.h"
#include "Classes/Live/WNCalendarViewController.h"
#include "Classes/News/WNRelatedNewsController.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/ViewDump.h"
#include <nlohmann/json.hpp>

#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Live/WNHallMatchCell.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNLiveLikeButton.h"
#include "Classes/Live/WNLiveTextViewController.h"
#include "Classes/Live/WNLiveUpDownView.h"
#include "Classes/Live/WNLiveUpDownViewController.h"
#include "Classes/Live/WNLiveViewController.h"
#include "Classes/Live/WNMatchDetailLayout.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "Classes/Live/WNMatchViewController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerProbe.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/av/PlayerLayer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpResult.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/WKWebView.h"
#include "platform/ui/Window.h"

namespace {

// Seconds between two looks at the screen.
constexpr double kPollInterval = 0.2;
// A screen is written once nothing has been in flight for this long.
constexpr double kQuietSeconds = 0.5;

// What the match's "详情" tab lists: its events and, for football, the
// statistics rows and the records of both teams.
void printDetails(WNMatchDetailViewController& page) {
    auto tab = page.actionVC();
    auto table = tab ? tab->actionTableView() : nullptr;
    if (!table) return;
    table->reloadData();
    std::cout << "match page: 详情 lists " << table->numberOfRowsInSection(0) << " events";
    if (table->numberOfSections() > 1) {
        int records = 0;
        for (int section = 2; section < table->numberOfSections(); ++section)
            records += table->numberOfRowsInSection(section);
        std::cout << ", " << table->numberOfRowsInSection(1) << " statistics rows and " << records << " record rows";
    }
    std::cout << std::endl;
}

const char* stateName(int state) {
    static const char* const names[] = {"idle",    "buffering", "playing", "paused", "seeking",
                                        "stalled", "finished",  "failed",  "unknown"};
    return state >= 0 && state <= 8 ? names[state] : "?";
}

// The first "reportTraffic" object anywhere in the engine's state answer.
const nlohmann::json* findTraffic(const nlohmann::json& value) {
    if (value.is_object()) {
        if (auto found = value.find("reportTraffic"); found != value.end() && found->is_object()) return &*found;
        for (const auto& [key, member] : value.items())
            if (auto traffic = findTraffic(member)) return traffic;
    } else if (value.is_array()) {
        for (const auto& member : value)
            if (auto traffic = findTraffic(member)) return traffic;
    }
    return nullptr;
}

std::string trafficLine(const std::string& stateAnswer) {
    const auto answer = nlohmann::json::parse(stateAnswer, nullptr, false);
    const auto* traffic = findTraffic(answer);
    if (!traffic) return "not in the engine's answer";
    std::string line;
    for (const char* name :
         {"downloadSizeFromCdn", "downloadSizeByRtmfp", "downloadSizeByWebsocket", "uploadSizeByRtmfp",
          "uploadSizeByWebsocket", "discardedFromCdn", "checksumSuccessCount", "checksumErrorsByCdn"}) {
        auto found = traffic->find(name);
        line += std::string(line.empty() ? "" : ", ") + name + " " + (found == traffic->end() ? "-" : found->dump());
    }
    return line;
}

// What the "图文" tab's web page shows, when the match has one: its title,
// how many words and pictures it lays out and where it lies on the screen.
void printLiveText(ui::Window& window, WNMatchDetailViewController& page) {
    if (!WNMatchDetailLayout::isValidLiveText(*page.match())) return;
    auto web = page.textViewController()->webView();
    if (!web || !web->page()) {
        std::cout << "match page: 图文 has no page yet" << std::endl;
        return;
    }
    web->layoutIfNeeded();
    size_t shown = 0;
    auto pictures = web->page()->pictureBoxes();
    for (const auto& picture : pictures) shown += picture.shown;
    ui::Rect area = web->convertRectTo(web->bounds(), &window);
    std::cout << "match page: 图文 shows \"" << web->title() << "\", " << web->page()->textBoxes().size() << " words, "
              << shown << " of " << pictures.size() << " pictures" << (web->isHidden() ? " (hidden)" : "") << "; at "
              << area.minX() << "," << area.minY() << "," << area.width() << "," << area.height() << std::endl;
}

}  // namespace

using walk::findController;
using walk::findView;
using walk::tapCentre;

MatchWalk::MatchWalk(std::shared_ptr<ui::Window> window, int64_t programId, double timeout, Done done,
                     double watchSeconds, PlayerChangeWalk::Steps changes)
    : window_(std::move(window)),
      programId_(programId),
      timeout_(timeout),
      done_(std::move(done)),
      watchSeconds_(watchSeconds),
      changes_(changes) {}

MatchWalk::~MatchWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void MatchWalk::start() {
    startedAt_ = foundation::Clock::wallSeconds();
    timer_ = foundation::RunLoop::main().every(kPollInterval, [this] { step(); });
}

bool MatchWalk::tapRow() {
    auto cell = findView<WNHallMatchCell>(
        window_, [this](const WNHallMatchCell& row) { return row.match() && row.match()->programId() == programId_; });
    if (!cell) return false;
    // The table whose row it is takes the tap.
    ui::View* table = cell->superview();
    while (table && !dynamic_cast<ui::TableView*>(table)) table = table->superview();
    auto* rows = dynamic_cast<ui::TableView*>(table);
    auto row = rows ? rows->indexPathForCell(cell.get()) : std::nullopt;
    if (!row) return false;
    rows->tapRowAtIndexPath(*row);
    std::cout << "match page: tapped the row of match " << programId_ << " in the live hall" << std::endl;
    return true;
}

std::shared_ptr<WNMatchViewController> MatchWalk::matchTab() const {
    auto* live = findController<WNLiveViewController>(window_->rootViewController().get());
    if (!live) return nullptr;
    return std::dynamic_pointer_cast<WNMatchViewController>(live->magicController()->currentViewController());
}

std::shared_ptr<WNMatchDetailViewController> MatchWalk::matchPage() const {
    auto tab = matchTab();
    return tab ? tab->detailViewController() : nullptr;
}

// The match page covers the hall after a tap on a row: it slides back first.
void MatchWalk::openCalendar() {
    auto tab = matchTab();
    if (!tab) return;
    if (tab->layoutStyle() == WNMatchLayoutStyleTranslation) {
        tapCentre(*window_, tab->detailViewController()->restoreButton());
        std::cout << "match page: slid back beside the hall" << std::endl;
        return;
    }
    tapCentre(*window_, tab->hallController()->calendarButton());
    std::cout << "calendar: tapped the live hall's calendar button" << std::endl;
}

// Taps today's cell once the counts of today's month are in; false until then.
bool MatchWalk::pickToday() {
    auto tab = matchTab();
    auto calendar = tab ? std::dynamic_pointer_cast<WNCalendarViewController>(tab->presentedViewController()) : nullptr;
    if (!calendar) return false;
    auto view = calendar->calendarView();
    foundation::Date now = foundation::Date::now();
    const auto* counts = view->countsOfMonth(now);
    if (!counts) return false;
    int day = NSDatePXCalendar::pxc_day(now);
    int first = NSDatePXCalendar::pxc_weekday(NSDatePXCalendar::pxc_firstDate(now));
    auto& grid = *view->calendarView();
    int section = static_cast<int>(grid.monthIntervalFromDate(grid.startDate(), now));
    std::cout << "calendar: " << NSDatePXCalendar::pxc_dateStringWithFormat(now, "yyyy-MM") << " counts "
              << counts->size() << " days; today " << view->headerView()->coutLabel()->text() << std::endl;
    int todayItem = first - 1 + day - 1;
    printCalendarWeek(grid, section, todayItem - todayItem % 7);
    grid.collectionView()->tapItemAtIndexPath(ui::IndexPath::forItem(todayItem, section));
    std::cout << "calendar: picked today" << std::endl;
    return true;
}

// One row of day cells as the grid shows them: "day:count", today's day in
// brackets, a day without a count as "day:-", a neighbouring month's as "·".
void MatchWalk::printCalendarWeek(PXCalendarView& grid, int section, int firstItem) {
    std::string row;
    for (int item = firstItem; item < firstItem + 7; ++item) {
        auto cell = std::dynamic_pointer_cast<WNCalendarCell>(
            grid.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, section)));
        std::string shown = "?";
        if (cell && cell->needHidden())
            shown = "·";
        else if (cell) {
            std::string count = cell->countLabel()->text();
            shown = cell->timeLabel()->text() + ":" + (count.empty() ? "-" : count);
            if (NSDatePXCalendar::pxc_isToday(cell->date())) shown = "[" + shown + "]";
        }
        row += (row.empty() ? "" : " ") + shown;
    }
    std::cout << "calendar: week of today " << row << std::endl;
}

bool MatchWalk::pageShowsMatch() const {
    auto page = matchPage();
    return page && page->match() && page->match()->programId() == programId_ && page->request();
}

bool MatchWalk::pageShowsComingMatch() const {
    auto page = matchPage();
    return page && page->match() && page->match()->programId() == programId_ && !page->match()->hasStarted();
}

bool MatchWalk::printSupportPads() const {
    auto page = matchPage();
    auto pads = page ? page->upDownViewController()->upDownView() : nullptr;
    if (!pads || pads->leftLikeBtn()->isHidden() || pads->rightLikeBtn()->isHidden()) return false;
    const std::string left = pads->leftLikeBtn()->currentTitle(), right = pads->rightLikeBtn()->currentTitle();
    if (left.empty() || right.empty()) return false;
    std::cout << "match page: before kick-off; the support pads read " << left << "% | " << right << "%" << std::endl;
    return true;
}

bool MatchWalk::reachAllMatchesPage() {
    auto* live = findController<WNLiveViewController>(window_->rootViewController().get());
    if (!live) return false;
    if (walk::closeFirstStartPanel(*window_)) return false;
    const auto& entries = live->headerList();
    auto all = std::find_if(entries.begin(), entries.end(),
                            [](const auto& entry) { return entry->resourceType() == MenuItem::kTypeAll; });
    if (all == entries.end()) return false;
    size_t index = static_cast<size_t>(all - entries.begin());
    if (live->magicController()->currentPage() == index) return true;
    std::string titles;
    for (auto& entry : entries) titles += (titles.empty() ? "" : " | ") + entry->name();
    std::cout << "live tab: titles " << titles << std::endl;
    live->magicController()->switchToPage(index, false);
    std::cout << "live tab: went to the page of " << (*all)->name() << std::endl;
    return false;
}

void MatchWalk::printStateChange() {
    auto page = matchPage();
    auto player = page ? page->mediaViewController() : nullptr;
    if (!player || player->currentMediaPlayerState() == lastState_) return;
    lastState_ = player->currentMediaPlayerState();
    std::printf("player: %.1f s state %d (%s)\n", foundation::Clock::wallSeconds() - startedAt_, lastState_,
                stateName(lastState_));
    std::fflush(stdout);
}

void MatchWalk::step() {
    if (stage_ == Stage::WaitForTraffic || stage_ == Stage::Settling || stage_ == Stage::ChangePlayer) return;
    printStateChange();
    if (auto page = matchPage()) chatReport_.print(*page->chatViewController());
    if (stage_ == Stage::Watch) {
        if (foundation::Clock::wallSeconds() >= watchUntil_) reportTraffic();
        return;
    }
    if (foundation::Clock::wallSeconds() - startedAt_ > timeout_) {
        const char* where[] = {
            "finding the match's row",           "waiting for the match page",  "waiting for the player",
            "waiting for the picture",           "changing the player",         "waiting for the calendar's counts",
            "waiting for the calendar to close", "waiting for the support pads"};
        finish(false, where[static_cast<int>(stage_)]);
        return;
    }
    auto page = matchPage();
    switch (stage_) {
        case Stage::FindRow:
            if (!reachAllMatchesPage()) return;
            // The hall hands the page its own first choice once its day page is up.
            if (page && page->match() && tapRow()) stage_ = Stage::WaitForPage;
            return;
        case Stage::WaitForPage:
            if (pageShowsComingMatch()) {
                std::cout << "match page: the match has not begun" << std::endl;
                stage_ = Stage::WaitForSupport;
                return;
            }
            if (!pageShowsMatch()) return;
            if (auto cover = page->displayButton()) {
                tapCentre(*window_, cover->playButton());
                std::cout << "match page: tapped the first-play cover" << std::endl;
            }
            stage_ = Stage::WaitForPlayer;
            return;
        case Stage::WaitForPlayer: {
            auto player = page ? page->mediaViewController() : nullptr;
            if (!player || player->currentMediaPlayerState() != QMMediaPlayerStatePlaying) return;
            std::cout << "match page: the player plays " << page->request()->identifier << " (state 2)" << std::endl;
            stage_ = Stage::WaitForPicture;
            return;
        }
        case Stage::WaitForPicture: {
            auto player = page ? page->mediaViewController() : nullptr;
            if (!player || player->displayView()->videoLayerView().playerLayer().currentFrame().empty()) return;
            ui::Rect band = page->playerBackground()->convertRectTo(page->playerBackground()->bounds(), window_.get());
            std::cout << "match page: the picture shows; player band at " << band.minX() << "," << band.minY() << ","
                      << band.width() << "," << band.height() << std::endl;
            printDetails(*page);
            changePlayer();
            return;
        }
        case Stage::WaitForCounts: {
            auto tab = matchTab();
            bool calendarShown = tab && tab->presentedViewController();
            if (!calendarShown)
                openCalendar();
            else if (pickToday())
                stage_ = Stage::WaitForClose;
            return;
        }
        case Stage::WaitForSupport:
            if (!printSupportPads()) return;
            // Ends once the logos and the background have come in.
            stage_ = Stage::Settling;
            walk::whenQuiet(kQuietSeconds, timeout_, [this](bool) { finish(true, ""); });
            return;
        case Stage::WaitForClose: {
            auto tab = matchTab();
            if (!tab || tab->presentedViewController()) return;
            auto& info = tab->hallController()->hallInfo();
            std::cout << "calendar: closed; the hall shows " << tab->hallController()->dateList().size()
                      << " day tabs of "
                      << (info ? NSDatePXCalendar::pxc_dateStringWithFormat(info->date, "yyyy-MM") : "?") << std::endl;
            startWatching();
            return;
        }
        case Stage::ChangePlayer:
        case Stage::Watch:
        case Stage::WaitForTraffic:
        case Stage::Settling: return;  // all are taken before the time-out check
    }
}

// The switches and the time shift asked for, then on to the calendar.
void MatchWalk::changePlayer() {
    stage_ = Stage::WaitForCounts;
    auto page = matchPage();
    if (!changes_.any() || !page) return;
    stage_ = Stage::ChangePlayer;
    changeWalk_ = std::make_unique<PlayerChangeWalk>(page->mediaViewController(), changes_, timeout_,
                                                     [this] { stage_ = Stage::WaitForCounts; });
    changeWalk_->start();
}

void MatchWalk::startWatching() {
    if (watchSeconds_ <= 0) {
        finish(true, "");
        return;
    }
    std::cout << "match page: watching for " << watchSeconds_ << " s" << std::endl;
    watchUntil_ = foundation::Clock::wallSeconds() + watchSeconds_;
    stage_ = Stage::Watch;
}

void MatchWalk::reportTraffic() {
    stage_ = Stage::WaitForTraffic;
    // The player's state address asks for the short answer; the traffic comes with the full one.
    std::string url = QMMediaPlayerInfrastructureContext::stateUrl();
    if (auto simple = url.find("simple=1"); simple != std::string::npos) url.replace(simple, 8, "simple=0");
    // The engine answers on its own thread; the main loop keeps running meanwhile.
    QMMediaPlayerProbe(url, 5, [this](const net::HttpResult& result) {
        std::string line = result.error ? "the engine did not answer: " + result.error->description()
                                        : trafficLine(result.response.body);
        foundation::RunLoop::main().post([this, line] {
            std::cout << "engine traffic: " << line << std::endl;
            finish(true, "");
        });
    });
}

void MatchWalk::showNewsTab(std::function<void()> shown) {
    auto page = matchPage();
    if (!page) {
        std::cout << "match page: no page to show the 新闻 tab of" << std::endl;
        shown();
        return;
    }
    auto magic = page->magicController()->magicView();
    auto titles = page->categoryNamesForMagicView(*magic);
    auto news = std::find(titles.begin(), titles.end(), "新闻");
    if (news == titles.end()) {
        std::cout << "match page: has no 新闻 tab" << std::endl;
        shown();
        return;
    }
    magic->switchToPage(static_cast<size_t>(news - titles.begin()), false);
    waitForNews(std::move(shown), foundation::Clock::wallSeconds());
}

// Polls until the tab has rows, then until their pictures are in.
void MatchWalk::waitForNews(std::function<void()> shown, double since) {
    auto tab = matchPage()->newsVC();
    bool listed = !tab->newsArray().empty() || tab->showsBackgroundView();
    if (!listed && foundation::Clock::wallSeconds() - since < timeout_) {
        foundation::RunLoop::main().after(
            0.2, [this, shown = std::move(shown), since]() mutable { waitForNews(std::move(shown), since); });
        return;
    }
    walk::whenQuiet(listed ? kQuietSeconds : 0, timeout_, [tab, shown = std::move(shown)](bool) {
        std::string titles;
        size_t count = 0;
        for (const auto& row : tab->newsArray())
            if (count++ < 3) titles += (titles.empty() ? "" : " | ") + row->name();
        std::cout << "match page: 新闻 lists " << tab->newsArray().size() << " news"
                  << (titles.empty() ? "" : ": " + titles + (count > 3 ? " | ..." : "")) << std::endl;
        std::cout << "news tab:" << std::endl << ui::ViewDump::dump(*tab->view()) << std::flush;
        shown();
    });
}

void MatchWalk::finish(bool played, const std::string& where) {
    foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    if (auto page = matchPage(); page && page->match()) printLiveText(*window_, *page);
    if (!played) std::cout << "match page: gave up " << where << " after " << timeout_ << " s" << std::endl;
    if (done_) done_(played);
}
