#include "apps/wnapp/AlbumWalk.h"

#include <iostream>

#include "Classes/Album/PXDisplayer.h"
#include "Classes/Album/WNAlbumDetailViewController.h"
#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/Album/WNAlbumViewController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Root/WNTabBarController.h"
#include "NetworkService/Model/News.h"
#include "apps/wnapp/WalkSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/Window.h"

namespace {

// Seconds between two looks at the screen.
constexpr double kAlbumPollInterval = 0.2;
constexpr const char* kAlbumsTabTitle = "图集";
constexpr size_t kAlbumsTabIndex = 2;
// The page the walk turns to in full screen ("3/n").
constexpr int kThirdPage = 2;

// The carousel's picture on show has come (it sits on black, not on the
// placeholder's white).
bool pictureShows(WNAlbumDisplayerController& browser) {
    auto current = browser.displayer()->currentImage();
    return current && current->image() &&
           current->image() != ui::Image::named(WNAlbumDisplayerController::kPlaceholderImage) &&
           current->backgroundColor() == ui::Color::blackColor();
}

}  // namespace

AlbumWalk::AlbumWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot write, double timeout)
    : window_(std::move(window)), steps_(std::move(steps)), write_(std::move(write)), timeout_(timeout) {}

AlbumWalk::~AlbumWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void AlbumWalk::start(Done done) {
    done_ = std::move(done);
    startedAt_ = foundation::Clock::wallSeconds();
    timer_ = foundation::RunLoop::main().every(kAlbumPollInterval, [this] { step(); });
}

WNAlbumViewController* AlbumWalk::albumTab() const {
    return walk::findController<WNAlbumViewController>(window_->rootViewController().get());
}

std::shared_ptr<WNAlbumDisplayerController> AlbumWalk::browser() const {
    auto* tab = albumTab();
    return tab ? tab->detailVC()->displayerVC() : nullptr;
}

void AlbumWalk::step() {
    if (foundation::Clock::wallSeconds() - startedAt_ > timeout_) {
        const char* where[] = {"opening the Albums tab", "waiting for the first album's picture",
                               "waiting for the full-screen browser", "waiting for the third picture"};
        finish(false, std::string(where[static_cast<int>(stage_)]) + " after " +
                          std::to_string(static_cast<int>(timeout_)) + " s");
        return;
    }
    switch (stage_) {
        case Stage::OpenTab:
            if (openTab()) stage_ = Stage::WaitForGrid;
            return;
        case Stage::WaitForGrid:
            if (!gridShows()) return;
            printGrid();
            if (!steps_.gridScreenshot.empty() && !write_(steps_.gridScreenshot))
                return finish(false, "writing the tab's picture");
            if (!openBrowser()) return finish(false, "tapping the album's picture");
            stage_ = Stage::WaitForBrowser;
            return;
        case Stage::WaitForBrowser:
            if (!browserShows()) return;
            std::cout << "album browser: full screen, showing "
                      << browser()->pageLabel()->attributedText().value_or(ui::AttributedString()).string()
                      << std::endl;
            browser()->displayer()->scrollView()->setContentOffset(
                {browser()->displayer()->bounds().size.width * kThirdPage, 0});
            browser()->displayer()->scrollView()->layoutIfNeeded();
            stage_ = Stage::WaitForThirdPicture;
            return;
        case Stage::WaitForThirdPicture:
            if (!thirdPictureShows()) return;
            printBrowser();
            finish(steps_.browserScreenshot.empty() || write_(steps_.browserScreenshot),
                   "writing the browser's picture");
            return;
        case Stage::Done: return;
    }
}

bool AlbumWalk::openTab() {
    if (walk::closeFirstStartPanel(*window_)) return false;
    if (!walk::tapTab(*window_, kAlbumsTabTitle, kAlbumsTabIndex)) return false;
    std::cout << "albums tab: tapped " << kAlbumsTabTitle << " in the tab bar" << std::endl;
    return true;
}

bool AlbumWalk::gridShows() {
    auto* tab = albumTab();
    if (!tab || tab->albumListVC()->albumList().empty()) return false;
    auto pane = tab->detailVC();
    auto shown = browser();
    return pane->album() && !pane->maskView()->isVisibleInTree() && shown && pictureShows(*shown);
}

void AlbumWalk::printGrid() {
    auto* tab = albumTab();
    std::string names;
    for (const auto& album : tab->albumListVC()->albumList())
        names += (names.empty() ? "" : " | ") + album->name() + " (" +
                 std::to_string(album->integerValue("imagesCount")) + ")";
    std::cout << "albums tab: the list shows " << names << std::endl;
    auto pane = tab->detailVC();
    std::cout << "albums tab: chose \"" << pane->album()->name() << "\", " << pane->timeLabel()->text() << std::endl;
    std::cout << "albums tab: the pane shows picture "
              << browser()->pageLabel()->attributedText().value_or(ui::AttributedString()).string() << ", caption \""
              << pane->detailContent()->text() << "\"" << std::endl;
    pane->view()->layoutIfNeeded();
    std::cout << "albums pane view tree:" << std::endl << ui::ViewDump::dump(*pane->view()) << std::flush;
}

bool AlbumWalk::openBrowser() {
    auto shown = browser();
    if (!shown || !walk::tapCentre(*window_, shown->displayer())) return false;
    std::cout << "albums tab: tapped the album's picture" << std::endl;
    return true;
}

bool AlbumWalk::browserShows() {
    auto shown = browser();
    auto* navigation = shown ? shown->navigationController() : nullptr;
    auto* tabs = dynamic_cast<WNTabBarController*>(window_->rootViewController().get());
    return navigation && navigation->topViewController() == shown && !navigation->isInTransition() && tabs &&
           !tabs->isAnimate() && shown->isFullScreen && pictureShows(*shown);
}

bool AlbumWalk::thirdPictureShows() {
    auto shown = browser();
    return shown->displayer()->currentPage() == kThirdPage && pictureShows(*shown);
}

void AlbumWalk::printBrowser() {
    auto shown = browser();
    std::cout << "album browser: paged to "
              << shown->pageLabel()->attributedText().value_or(ui::AttributedString()).string() << std::endl;
    std::cout << "album browser: title \"" << shown->titleNameLabel()->text() << "\", " << shown->timeLabel()->text()
              << std::endl;
    std::cout << "album browser: text \"" << shown->contentLabel()->text() << "\"" << std::endl;
    shown->view()->layoutIfNeeded();
    std::cout << "album browser view tree:" << std::endl << ui::ViewDump::dump(*shown->view()) << std::flush;
}

void AlbumWalk::finish(bool ok, const std::string& where) {
    foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    stage_ = Stage::Done;
    if (!ok) std::cout << "albums tab: gave up " << where << std::endl;
    if (done_) done_(ok);
}
