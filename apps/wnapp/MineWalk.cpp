#include "apps/wnapp/MineWalk.h"

#include <algorithm>
#include <iostream>

#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "Classes/Mine/WNMineInfoViewController.h"
#include "Classes/Mine/WNMineOrderButtonView.h"
#include "Classes/Mine/WNMineViewController.h"
#include "Classes/Mine/WNOrderButton.h"
#include "Classes/Mine/WNSubscribeViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/UserManager.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"

namespace {

constexpr size_t kNewsTab = 1;
constexpr size_t kReservations = 3;
constexpr size_t kCollected = 2;
// A page is written once its status answers and its cards' pictures are
// in: nothing in flight for this long.
constexpr double kQuietSeconds = 0.5;

// The login sheet, wherever the presentation landed.
std::shared_ptr<WNLoginViewController> shownSheet(ui::Window& window) {
    for (auto page = window.rootViewController(); page; page = page->presentedViewController())
        if (auto sheet = std::dynamic_pointer_cast<WNLoginViewController>(page)) return sheet;
    return nullptr;
}

// Whether a passing message ("登录成功") still covers the page.
bool messageShown(ui::Window& window) {
    const auto& views = window.subviews();
    return std::any_of(views.begin(), views.end(),
                       [](const auto& view) { return std::dynamic_pointer_cast<ui::ProgressHud>(view) != nullptr; });
}

WNMineViewController* minePage(ui::Window& window) {
    return walk::findController<WNMineViewController>(window.rootViewController().get());
}

}  // namespace

MineWalk::MineWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout)
    : window_(std::move(window)), steps_(std::move(steps)), screenshot_(std::move(screenshot)), timeout_(timeout) {}

MineWalk::~MineWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void MineWalk::start(Done done) {
    done_ = std::move(done);
    // The live hall stores the day's matches (some get reserved) while its
    // tab shows, so the walk waits for them before it leaves the tab; then
    // the News tab stores its first articles (one gets collected).
    waitForStored(
        Match::kEntityName, "match was stored to reserve", [] {},
        [this] {
            waitForStored(
                News::kEntityName, "article was stored to collect",
                [this] {
                    auto tabs = AppDelegate::shared()->tabbarController();
                    if (tabs->selectedIndex() != kNewsTab) walk::tapTab(*window_, "新闻", kNewsTab);
                },
                [this] { collect(); });
        });
}

void MineWalk::waitForStored(const char* entity, const char* what, std::function<void()> look,
                             std::function<void()> then) {
    pollUntil(
        [this, entity, look = std::move(look)] {
            walk::closeFirstStartPanel(*window_);
            look();
            return coredata::Stack::shared().defaultContext().countFor(entity) > 0;
        },
        [this, what, then = std::move(then)](bool stored) {
            if (stored) return then();
            std::cout << "mine: no " << what << " after " << timeout_ << " s" << std::endl;
            finish(false);
        });
}

void MineWalk::collect() {
    auto& context = coredata::Stack::shared().defaultContext();
    auto matches = coredata::ManagedObjectContext::cast<Match>(
        context.findAll(Match::kEntityName, coredata::Predicate::constant(true)));
    auto articles = coredata::ManagedObjectContext::cast<News>(
        context.findAll(News::kEntityName, coredata::Predicate::constant(true)));
    if (matches.empty() || articles.empty()) {
        std::cout << "mine: nothing stored to reserve or collect" << std::endl;
        return finish(false);
    }
    // A few of each, so the collection pages show a grid of cards.
    for (size_t i = 0; i < std::min<size_t>(matches.size(), kReservations); ++i) {
        std::string what = "reserving " + matches[i]->matchName();
        std::cout << "mine: " << what << std::endl;
        Match::subscribeToMatch(matches[i], tallySave(what));
    }
    for (size_t i = 0; i < std::min<size_t>(articles.size(), kCollected); ++i) {
        std::string what = "collecting " + articles[i]->name();
        std::cout << "mine: " << what << std::endl;
        News::subscribeToNews(articles[i], News::kCollectNews, tallySave(what));
    }
    // Mine opens on what the store kept, so its counts are the ones a
    // restart would show.
    pollUntil([this] { return saves_->queued == 0; },
              [this](bool ended) {
                  if (!ended) std::cout << "mine: saves still queued after " << timeout_ << " s" << std::endl;
                  openMine();
              });
}

std::function<void(bool)> MineWalk::tallySave(const std::string& what) {
    ++saves_->queued;
    // The tally, not the walk: a save may end after the walk has gone.
    return [saves = saves_, what](bool saved) {
        --saves->queued;
        if (!saved) saves->failed.push_back(what);
    };
}

void MineWalk::openMine() {
    // The first start's panel may have opened over the live hall meanwhile.
    for (auto page = window_->rootViewController(); page; page = page->presentedViewController()) {
        if (auto panel = std::dynamic_pointer_cast<WNSubscribeViewController>(page)) {
            std::cout << "mine: closing the followed-competitions panel" << std::endl;
            panel->closePanel();
            break;
        }
    }
    walk::tapTab(*window_, "我的", WNMineViewController::kMineTabIndex);
    auto* mine = minePage(*window_);
    if (!mine) {
        std::cout << "mine: the Mine tab did not open" << std::endl;
        return finish(false);
    }
    window_->layoutIfNeeded();
    signedOutBackground_ = mine->infoController()->backgroundView->image();
    std::cout << "mine: tapping 登录" << std::endl;
    mine->infoController()->loginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    pollUntil(
        [this] {
            auto sheet = shownSheet(*window_);
            return sheet && sheet->isDisplayed();
        },
        [this](bool shown) {
            if (!shown) {
                std::cout << "mine: the login sheet did not show" << std::endl;
                return finish(false);
            }
            // Let the card's spring settle before the picture.
            foundation::RunLoop::main().after(1.0, [this] { signIn(); });
        });
}

void MineWalk::signIn() {
    auto sheet = shownSheet(*window_);
    window_->layoutIfNeeded();
    dump("login sheet", "login-sheet.png");
    sheet->accountTextField()->setText(steps_.loginname);
    sheet->passwordTextField()->setText(steps_.password);
    std::cout << "mine: signing in as " << steps_.loginname << " through the sheet" << std::endl;
    sheet->loginAction();
    pollUntil([this] { return UserManager::sharedInstance().isSignedIn() && !shownSheet(*window_); },
              [this](bool signedIn) {
                  if (!signedIn) {
                      std::cout << "mine: the sheet did not sign the user in" << std::endl;
                      return finish(false);
                  }
                  showHeader();
              });
}

void MineWalk::showHeader() {
    auto info = minePage(*window_)->infoController();
    // The avatar arrives, is blurred off the main loop and replaces the picture.
    pollUntil([this, info] { return info->backgroundView->image() != signedOutBackground_; },
              [this](bool blurred) {
                  std::cout << "mine: header " << (blurred ? "blurred from the avatar" : "keeps its picture")
                            << std::endl;
                  // The picture shows the page as it stays, once the
                  // sign-in message has gone.
                  pollUntil([this] { return !messageShown(*window_); },
                            [this](bool) {
                                window_->layoutIfNeeded();
                                dump("Mine tab", "mine.png");
                                showReservations();
                            });
              });
}

void MineWalk::showReservations() {
    whenQuiet([this] {
        window_->layoutIfNeeded();
        dump("reservations page", "mine-reservations.png");
        showFavourites();
    });
}

void MineWalk::showFavourites() {
    auto info = minePage(*window_)->infoController();
    std::cout << "mine: tapping 我的收藏" << std::endl;
    info->orderButton->collectButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    window_->layoutIfNeeded();
    whenQuiet([this] {
        window_->layoutIfNeeded();
        dump("favourites page", "mine-favourites.png");
        showSettings();
    });
}

void MineWalk::showSettings() {
    auto info = minePage(*window_)->infoController();
    std::cout << "mine: tapping 系统设置" << std::endl;
    info->orderButton->settingButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    window_->layoutIfNeeded();
    foundation::RunLoop::main().after(0.5, [this] {
        window_->layoutIfNeeded();
        dump("settings page", "settings.png");
        finish(ok_);
    });
}

void MineWalk::dump(const std::string& what, const std::string& picture) {
    std::cout << "mine: " << what << ":" << std::endl << ui::ViewDump::dump(*window_) << std::flush;
    if (!screenshot_(steps_.pictures + "/" + picture)) ok_ = false;
}

void MineWalk::finish(bool ok) {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    for (const auto& what : saves_->failed) std::cout << "mine: the store did not keep " << what << std::endl;
    if (!saves_->failed.empty()) ok_ = false;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(ok && ok_);
}

void MineWalk::pollUntil(std::function<bool()> done, std::function<void(bool)> then) {
    timer_ = walk::pollUntil(timeout_, std::move(done), std::move(then));
}

void MineWalk::whenQuiet(std::function<void()> then) {
    timer_ = walk::whenQuiet(kQuietSeconds, timeout_, [this, then = std::move(then)](bool quiet) {
        if (!quiet) std::cout << "mine: requests still in flight after " << timeout_ << " s" << std::endl;
        then();
    });
}
