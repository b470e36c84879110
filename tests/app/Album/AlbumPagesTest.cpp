// The Albums tab against the demo service on the virtual clock: the list's
// rows and choice, the detail pane, the browser's pages and pictures, its
// move to full screen and back, the tool bar's collect, and saving.
#include <gtest/gtest.h>

#include "Classes/Album/PXDisplayer.h"
#include "Classes/Album/WNAlbumDetailViewController.h"
#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/Album/WNAlbumImagesToolView.h"
#include "Classes/Album/WNAlbumListThreeCell.h"
#include "Classes/Album/WNAlbumViewController.h"
#include "Classes/Base/WNViewController.h"
#include "Classes/Comment/WNCommentReplyTool.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Share/WNShareViewController.h"
#include "NetworkService/Model/News.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SavedPhotosAlbum.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/app/TestAppState.h"
#include "tests/support/TestSupport.h"

// Named, not anonymous: test files are compiled in batches.
namespace albumpages {

using foundation::RunLoop;
using livetest::runUntil;

const ui::Color kAccent = ui::Color::rgb(0, 207, 209);

std::vector<std::shared_ptr<ui::AlertView>> alertsTitled(const std::string& title) {
    std::vector<std::shared_ptr<ui::AlertView>> found;
    for (const auto& alert : ui::AlertView::visibleAlerts())
        if (alert->title() == title) found.push_back(alert);
    return found;
}

// The picture on show has arrived (on black), not the placeholder.
bool pictureShows(WNAlbumDisplayerController& browser) {
    auto current = browser.displayer()->currentImage();
    return current && current->image() &&
           current->image() != ui::Image::named(WNAlbumDisplayerController::kPlaceholderImage) &&
           current->backgroundColor() == ui::Color::blackColor();
}

std::string pageText(WNAlbumDisplayerController& browser) {
    auto text = browser.pageLabel()->attributedText();
    return text ? text->string() : std::string();
}

void turnTo(WNAlbumDisplayerController& browser, int page) {
    auto& scroll = browser.displayer()->scrollView();
    scroll->setContentOffset({browser.displayer()->bounds().size.width * page, 0});
    scroll->layoutIfNeeded();
}

class AlbumPagesTest : public livetest::DemoServiceStoreTest {
protected:
    void SetUp() override {
        livetest::DemoServiceStoreTest::SetUp();
        livetest::context().deleteAllMatching(News::kEntityName, coredata::Predicate::constant(true));
        ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
        application = std::make_shared<apptest::TestAppState>();
        WNAppState::setShared(application);
        ui::SavedPhotosAlbum::setDirectoryForTesting(photos.path() / "DCIM");
        ui::AlertView::resetForTesting();
    }
    void TearDown() override {
        ui::AlertView::resetForTesting();
        ui::SavedPhotosAlbum::setDirectoryForTesting({});
        window.reset();
        foundation::DispatchQueue::drainForTesting();
        WNAppState::setShared(nullptr);
        livetest::DemoServiceStoreTest::TearDown();
    }
    std::shared_ptr<ui::NavigationController> show(const std::shared_ptr<ui::ViewController>& root) {
        auto navigation = std::make_shared<ui::NavigationController>(root);
        navigation->setNavigationBarHidden(true);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return navigation;
    }
    // An independent browser pushed over a plain page, as a push opens it.
    std::shared_ptr<WNAlbumDisplayerController> pushBrowser(
        const std::function<void(WNAlbumDisplayerController&)>& setUp) {
        auto browser = std::make_shared<WNAlbumDisplayerController>();
        setUp(*browser);
        navigation = show(std::make_shared<ui::ViewController>());
        navigation->pushViewController(browser, false);
        window->layoutIfNeeded();
        return browser;
    }
    std::string picture(const std::string& path) const { return service.baseUrl() + "/pictures/" + path; }
    std::shared_ptr<News> importAlbum(const nlohmann::json& record) {
        return std::dynamic_pointer_cast<News>(livetest::context().importObject(News::kEntityName, record));
    }
    std::vector<std::string> picturePaths() {
        std::vector<std::string> paths;
        for (const auto& entry : livetest::loggedRequests(service)) {
            std::string path = entry.is_array() && !entry.empty() ? entry[0].get<std::string>() : std::string();
            if (path.rfind("/pictures/", 0) == 0) paths.push_back(path);
        }
        return paths;
    }

    testsupport::TempDir photos;
    std::shared_ptr<apptest::TestAppState> application;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation;
};

// Opened by id: the album loads, pictures come with "/169" before the
// extension and decode, and the page label reads "3/12" with the 3 in the
// accent colour; the caption follows the page.
TEST_F(AlbumPagesTest, BrowserByIdShowsNumberedPagesOfSizedPictures) {
    auto browser = pushBrowser([](WNAlbumDisplayerController& page) { page.setAlbumId("8001"); });
    ASSERT_TRUE(runUntil([&] { return browser->newsInfo() && pictureShows(*browser); }));
    EXPECT_EQ(pageText(*browser), "1/12");
    EXPECT_TRUE(browser->failedView()->isHidden());
    EXPECT_FALSE(browser->toolView()->isHidden()) << "independent browsers are full screen";
    EXPECT_EQ(browser->titleNameLabel()->text(), "英超第26轮：主队主场力克对手");

    turnTo(*browser, 2);
    ASSERT_TRUE(runUntil([&] { return browser->displayer()->currentPage() == 2 && pictureShows(*browser); }));
    auto runs = browser->pageLabel()->attributedText()->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "3");
    EXPECT_EQ(runs[0].attributes.color, kAccent);
    EXPECT_EQ(runs[1].text, "/12");
    EXPECT_EQ(runs[1].attributes.color, ui::Color::whiteColor());
    EXPECT_EQ(browser->contentLabel()->text(), "门将飞身扑救，将球挡出底线。");
    auto bitmap = browser->displayer()->currentImage()->image()->bitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 640) << "the JPEG itself, decoded";

    auto paths = picturePaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/pictures/albums/3/169.jpg"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "/pictures/albums/3.jpg"), paths.end());
}

// An unknown album: the network message and the placeholder over the area.
TEST_F(AlbumPagesTest, AlbumThatCannotLoadShowsThePlaceholder) {
    auto browser = pushBrowser([](WNAlbumDisplayerController& page) { page.setAlbumId("8999"); });
    ASSERT_TRUE(runUntil([&] { return !browser->failedView()->isHidden(); }));
    EXPECT_FALSE(browser->newsInfo());
    EXPECT_TRUE(apptest::tipShows(window, WNAlertMethod::kNetworkNotReachableMessage));
    browser->displayerDidSelectedImageAtIndex(*browser->displayer(), 0);
    EXPECT_EQ(navigation->topViewController(), browser) << "a tap on no images does nothing";
}

// Saving: a page still showing the placeholder says the picture is empty and
// keeps the question closed until that message goes; a loaded picture lands
// in the photo album as the picture itself; an album that cannot be written
// says so.
TEST_F(AlbumPagesTest, LongPressSavesTheShownPicture) {
    auto album = importAlbum(
        {{"id", 8101},
         {"name", "保存测试"},
         {"images",
          {{{"id", 1}, {"image", picture("albums/missing.jpg")}}, {{"id", 2}, {"image", picture("albums/2.jpg")}}}}});
    auto browser = pushBrowser([&](WNAlbumDisplayerController& page) { page.setNewsInfo(album); });
    ui::GestureRecognizer& press = *browser->view()->gestureRecognizers().back();

    browser->longPressAction(press);
    ASSERT_EQ(alertsTitled(WNAlbumDisplayerController::kSaveQuestion).size(), 1u);
    alertsTitled(WNAlbumDisplayerController::kSaveQuestion)[0]->clickButton(1);
    auto empty = alertsTitled(WNAlbumDisplayerController::kSaveResultTitle);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]->message(), WNAlbumDisplayerController::kEmptyImage);
    browser->longPressAction(press);
    EXPECT_TRUE(alertsTitled(WNAlbumDisplayerController::kSaveQuestion).empty()) << "no question over the message";
    empty[0]->clickButton(0);
    EXPECT_FALSE(browser->saveAlertView());

    turnTo(*browser, 1);
    ASSERT_TRUE(runUntil([&] { return pictureShows(*browser); }));
    browser->longPressAction(press);
    alertsTitled(WNAlbumDisplayerController::kSaveQuestion).at(0)->clickButton(1);
    ASSERT_TRUE(runUntil([&] { return !alertsTitled(WNAlbumDisplayerController::kSaveResultTitle).empty(); }));
    auto saved = alertsTitled(WNAlbumDisplayerController::kSaveResultTitle)[0];
    EXPECT_EQ(saved->message(), WNAlbumDisplayerController::kSaveSucceeded);
    saved->clickButton(0);
    auto files = ui::SavedPhotosAlbum::savedFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string size;
    ASSERT_EQ(testsupport::runCommand(
                  "python3 -c \"from PIL import Image; print('%dx%d' % Image.open('" + files[0].string() + "').size)\"",
                  &size),
              0);
    EXPECT_EQ(size, "640x360\n");

    testsupport::writeFile(photos.path() / "blocked", "a file where the album folder should be");
    ui::SavedPhotosAlbum::setDirectoryForTesting(photos.path() / "blocked" / "DCIM");
    browser->longPressAction(press);
    alertsTitled(WNAlbumDisplayerController::kSaveQuestion).at(0)->clickButton(1);
    ASSERT_TRUE(runUntil([&] { return !alertsTitled(WNAlbumDisplayerController::kSaveResultTitle).empty(); }));
    EXPECT_EQ(alertsTitled(WNAlbumDisplayerController::kSaveResultTitle)[0]->message(),
              WNAlbumDisplayerController::kSaveFailed);
}

// Collect flips at once and stays when the store saves; a refused save puts
// the button back and says so. The tips show on the browser's superview.
TEST_F(AlbumPagesTest, CollectButtonFollowsTheStore) {
    auto album = importAlbum({{"id", 8102}, {"name", "收藏测试"}, {"images", nlohmann::json::array()}});
    auto browser = pushBrowser([&](WNAlbumDisplayerController& page) { page.setNewsInfo(album); });
    auto& collect = *browser->toolView()->collectButton();
    EXPECT_FALSE(collect.isSelected());

    browser->toolView()->collectAction(collect);
    EXPECT_TRUE(collect.isSelected());
    ASSERT_TRUE(runUntil([&] { return apptest::tipShows(window, WNAlbumImagesToolView::kCollectedTip); }));
    EXPECT_EQ(livetest::sqlite("SELECT isCollected, collectType FROM News WHERE newsId = 8102"), "1|1\n");

    coredata::Stack::shared().store().failNextSaveForTesting();
    browser->toolView()->collectAction(collect);
    EXPECT_FALSE(collect.isSelected()) << "flips before the store answers";
    ASSERT_TRUE(runUntil([&] { return apptest::tipShows(window, WNAlbumImagesToolView::kUncollectFailedTip); }));
    EXPECT_TRUE(collect.isSelected());
    EXPECT_EQ(livetest::sqlite("SELECT isCollected FROM News WHERE newsId = 8102"), "1\n");

    browser->toolView()->setAlbum(importAlbum({{"id", 8103}}));
    EXPECT_FALSE(collect.isSelected());
}

class AlbumTabTest : public AlbumPagesTest {
protected:
    void openTab() {
        tab = std::make_shared<WNAlbumViewController>();
        navigation = show(tab);
        list = tab->albumListVC();
        pane = tab->detailVC();
        embedded = pane->displayerVC();
        ASSERT_TRUE(runUntil([&] {
            return list->albumList().size() == 7 && pane->album() && pane->maskView()->isHidden() &&
                   pictureShows(*embedded);
        }));
    }
    std::shared_ptr<WNAlbumListBothCell> cell(int row) {
        return std::dynamic_pointer_cast<WNAlbumListBothCell>(list->albumTableView()->cellForRowAtIndexPath({0, row}));
    }

    std::shared_ptr<WNAlbumViewController> tab;
    std::shared_ptr<WNAlbumListViewController> list;
    std::shared_ptr<WNAlbumDetailViewController> pane;
    std::shared_ptr<WNAlbumDisplayerController> embedded;
};

// Seven albums: rows 0, 1, 5, 6 with two thumbnails, 2 to 4 with three; the
// first album opens in the pane by itself; a tap on another row moves the
// chosen look and opens it; a tap on the chosen row does nothing.
TEST_F(AlbumTabTest, ListRowsFollowThePatternAndChooseTheirAlbum) {
    openTab();
    const double both = ui::hScale(WNAlbumListBothCell::kRowHeight),
                 three = ui::hScale(WNAlbumListThreeCell::kRowHeight);
    list->albumTableView()->setFrame({0, 0, ui::wScale(358.5), 4000});
    list->albumTableView()->layoutIfNeeded();
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        auto shown = cell(row);
        ASSERT_TRUE(shown);
        const bool isThree = std::dynamic_pointer_cast<WNAlbumListThreeCell>(shown) != nullptr;
        EXPECT_EQ(isThree, row >= 2 && row <= 4);
        EXPECT_DOUBLE_EQ(shown->frame().size.height, isThree ? three : both);
    }
    EXPECT_EQ(pane->album()->newsId(), 8001);
    EXPECT_EQ(pane->albumId(), "8001");
    EXPECT_TRUE(cell(0)->isCurrent());
    EXPECT_EQ(cell(0)->bottomView()->layer().borderColor(), kAccent);
    EXPECT_EQ(cell(0)->timeLabel()->text(), "02月15日 10:00");
    EXPECT_EQ(pane->detailContent()->text(), "开场前球员入场，看台座无虚席。")
        << "the browser's caption, shown by the pane";
    EXPECT_EQ(pane->headerTitleLabel()->text(), "英超第26轮：主队主场力克对手");

    list->didSelectRowAtIndexPath(*list->albumTableView(), {0, 0});
    EXPECT_EQ(pane->album()->newsId(), 8001) << "the chosen row again: nothing";
    EXPECT_TRUE(pane->maskView()->isHidden());

    list->didSelectRowAtIndexPath(*list->albumTableView(), {0, 3});
    EXPECT_FALSE(cell(0)->isCurrent());
    EXPECT_EQ(cell(0)->bottomView()->layer().borderColor(), ui::Color::clearColor());
    EXPECT_TRUE(cell(3)->isCurrent());
    EXPECT_FALSE(pane->maskView()->isHidden()) << "the mask covers the pane while the album loads";
    ASSERT_TRUE(runUntil([&] { return pane->album() && pane->album()->newsId() == 8004 && pictureShows(*embedded); }));
    EXPECT_EQ(pageText(*embedded), "1/5");

    tab->shareActionWithAlbum(pane->album());
    EXPECT_EQ(tab->shareViewCtrl()->parentViewTitle(), "图集详情：德甲争冠战看台百态");
    EXPECT_EQ(tab->shareViewCtrl()->shareInfoType(), 12);
    EXPECT_EQ(tab->shareViewCtrl()->shareContentId(), "8004");
}

// A tap on the embedded picture pushes this very browser full screen with
// the custom animation, from its place in the pane; the comment panel comes
// and goes; a second tap pops it back into the pane.
TEST_F(AlbumTabTest, EmbeddedBrowserGoesFullScreenAndComesBack) {
    openTab();
    EXPECT_FALSE(embedded->isFullScreen);
    EXPECT_TRUE(embedded->toolView()->isHidden());
    const ui::Rect inPane =
        embedded->displayer()->convertRectTo(embedded->displayer()->bounds(), navigation->view().get());
    ui::GestureRecognizer& press = *embedded->view()->gestureRecognizers().back();
    embedded->longPressAction(press);
    EXPECT_TRUE(alertsTitled(WNAlbumDisplayerController::kSaveQuestion).empty()) << "no saving while embedded";

    embedded->displayerDidSelectedImageAtIndex(*embedded->displayer(), 0);
    EXPECT_EQ(navigation->topViewController(), embedded);
    EXPECT_TRUE(navigation->isInTransition());
    EXPECT_EQ(navigation->delegate(), embedded.get());
    EXPECT_EQ(WNNavigationTransition::lastPushFrame(), inPane);
    EXPECT_FALSE(embedded->parentViewController() == pane.get());
    RunLoop::main().advance(WNNavigationTransition::kDuration + 0.01);
    EXPECT_FALSE(navigation->isInTransition());
    EXPECT_EQ(embedded->view()->superview(), navigation->view().get());
    EXPECT_EQ(embedded->view()->frame(), navigation->view()->bounds());
    EXPECT_TRUE(embedded->isFullScreen);
    EXPECT_FALSE(embedded->toolView()->isHidden());
    EXPECT_EQ(embedded->snapshotView()->frame().size, navigation->view()->bounds().size);
    RunLoop::main().advance(WNAlbumDisplayerController::kAnimationDuration + 0.01);
    EXPECT_EQ(embedded->toolView()->alpha(), 1);

    const double width = embedded->view()->bounds().size.width;
    ui::GestureRecognizer& pan = *embedded->view()->gestureRecognizers()[1];
    EXPECT_FALSE(embedded->gestureRecognizerShouldBegin(pan)) << "the panel is dragged in only from the last image";
    embedded->commentAction();
    EXPECT_TRUE(embedded->isDisplaying());
    EXPECT_DOUBLE_EQ(embedded->commentVC()->view()->frame().origin.x, width - ui::wScale(450));
    EXPECT_FALSE(embedded->displayer()->scrollView()->isScrollEnabled());
    EXPECT_TRUE(embedded->gestureRecognizerShouldBegin(pan));
    embedded->displayerDidSelectedImageAtIndex(*embedded->displayer(), 0);
    EXPECT_FALSE(embedded->isDisplaying()) << "a tap with the panel shown only hides it";
    EXPECT_DOUBLE_EQ(embedded->commentVC()->view()->frame().origin.x, width);
    EXPECT_EQ(navigation->topViewController(), embedded);

    embedded->displayerDidSelectedImageAtIndex(*embedded->displayer(), 0);
    EXPECT_FALSE(embedded->isFullScreen);
    RunLoop::main().advance(WNNavigationTransition::kDuration + 0.01);
    EXPECT_EQ(navigation->topViewController(), tab);
    EXPECT_EQ(embedded->parentViewController(), pane.get());
    EXPECT_EQ(embedded->view()->superview(), pane->detailScrollView().get());
    EXPECT_FALSE(embedded->view()->isHidden());
    EXPECT_EQ(navigation->delegate(), nullptr) << "the browser gives the role up once the tab shows";
    EXPECT_TRUE(embedded->toolView()->isHidden());
    window->layoutIfNeeded();
    EXPECT_EQ(embedded->displayer()->convertRectTo(embedded->displayer()->bounds(), navigation->view().get()), inPane);
}

// The caption's size follows the text-size setting at once; the comment
// button brings the entry bar; the more button opens and closes its pop-over.
TEST_F(AlbumTabTest, PaneFollowsTextSizeCommentsAndMore) {
    openTab();
    EXPECT_DOUBLE_EQ(pane->detailContent()->font().pointSize(), WNAlbumDetailViewController::kSmallFont);
    foundation::UserDefaults::standard().setString("large", kDetailTextFontKey);
    foundation::NotificationCenter::defaultCenter().post(kFontChangeNotification);
    EXPECT_DOUBLE_EQ(pane->detailContent()->font().pointSize(), WNAlbumDetailViewController::kLargeFont);

    EXPECT_TRUE(pane->replyView()->isHidden());
    pane->titleToolCommentAction();
    EXPECT_FALSE(pane->replyView()->isHidden());
    EXPECT_DOUBLE_EQ(pane->detailScrollView()->frame().size.height + pane->detailScrollView()->frame().origin.y,
                     pane->replyView()->frame().origin.y);

    pane->titleToolMoreAction(*pane->toolView());
    EXPECT_TRUE(pane->moreView());
    pane->titleToolMoreAction(*pane->toolView());
    EXPECT_FALSE(pane->moreView());

    pane->setAlbumId("8999");
    ASSERT_TRUE(runUntil([&] { return pane->maskView()->isHidden(); }));
    EXPECT_FALSE(pane->album());
    EXPECT_EQ(pane->headerTitleLabel()->text(), "");
    EXPECT_TRUE(pane->replyView()->isHidden()) << "each new album hides the entry bar";
    EXPECT_TRUE(embedded->imageList().empty());
    EXPECT_TRUE(apptest::tipShows(window, WNAlertMethod::kNetworkNotReachableMessage));
}

}  // namespace albumpages
