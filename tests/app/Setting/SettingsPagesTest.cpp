#include <gtest/gtest.h>

#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Mine/Setting/WNLogViewController.h"
#include "Classes/Mine/Setting/WNObjectExplorer.h"
#include "Classes/Mine/Setting/WNPrivacyViewController.h"
#include "Classes/Mine/Setting/WNSettngsViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"

namespace {

using foundation::UserDefaults;

class SettingsPagesTest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        foundation::Clock::useVirtual();
    }
    void TearDown() override { apptest::resetAppState(); }
    void show(const std::shared_ptr<ui::ViewController>& root) {
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    template <class Cell>
    std::shared_ptr<Cell> cellAt(ui::TableView& table, int row) {
        return std::dynamic_pointer_cast<Cell>(table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    static ui::Point centreOnScreen(const ui::View& view) {
        auto frame = view.convertRectTo(view.bounds(), nullptr);
        return {frame.midX(), frame.midY()};
    }
    void tapTimes(const ui::View& view, int count) {
        ui::TouchSimulator touches(window);
        for (int i = 0; i < count; ++i) touches.tap(centreOnScreen(view));
        foundation::RunLoop::main().advance(1);
    }
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(SettingsPagesTest, NotificationRowReadsTheSystemSettingWhenMade) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "已关闭"}, {ui::UserNotificationType::Alert, "已开启"}, {ui::UserNotificationType::Badge, "已开启"}};
    for (auto [types, text] : cases) {
        ui::UserNotifications::shared().setAllowedTypes(types);
        EXPECT_EQ(WNSettingNoticeCell("WNSettingNoticeCell").closeLabel->text(), text) << types;
    }
}

TEST_F(SettingsPagesTest, FiveTapsOnTheLogoOpenTheDiagnosticsPage) {
    auto page = std::make_shared<WNSettngsViewController>();
    show(page);
    auto about = cellAt<WNSettingAboutCell>(*page->myTableView(), 2);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->imageDelegate, page.get());
    tapTimes(*about->versionLabel, 5);
    tapTimes(*about->tittleLabel, 5);
    tapTimes(*about->pictureView, 4);
    EXPECT_EQ(navigation->topViewController(), page);
    tapTimes(*about->pictureView, 5);
    EXPECT_TRUE(std::dynamic_pointer_cast<WNPrivacyViewController>(navigation->topViewController()));
}

TEST_F(SettingsPagesTest, FirstDisplayShowsFullRowsAndStoresTheirHeights) {
    auto page = std::make_shared<WNSettngsViewController>();
    show(page);
    auto& table = *page->myTableView();
    auto feedback = cellAt<WNSettingFeedbackCell>(table, 1);
    auto about = cellAt<WNSettingAboutCell>(table, 2);
    ASSERT_TRUE(feedback && about);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).size.height, feedback->myHeight);
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(ui::IndexPath::forRow(2, 0)).size.height, about->myHeight);
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleForKey(WNSettingFeedbackCell::kHeightKey), feedback->myHeight);
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleForKey(WNSettingAboutCell::kHeightKey), about->myHeight);
    EXPECT_GT(feedback->myHeight, feedback->contactLabel->frame().maxY());
    EXPECT_EQ(feedback->contactLabel->text(), std::string("用户反馈QQ群号码：") + WNSettingFeedbackCell::kGroupNumber);
    // The version stays centred under the logo.
    EXPECT_NEAR(about->versionLabel->frame().midX(), about->pictureView->frame().midX(), 1e-9);
    EXPECT_EQ(about->versionLabel->text().rfind("V", 0), 0u);
}

TEST_F(SettingsPagesTest, DiagnosticsRowsShowIdentifiersOnlyInPart) {
    UserDefaults::appGroup().setString("0123456789abcdef0123", "deviceTokenStr");
    UserDefaults::appGroup().setString("cid-77", WNPrivacyViewController::kPushClientIdKey);
    UserDefaults::standard().setString("2026-12-14 10:00:00.000", WNReplyDataManager::kLaunchTimeKey);
    auto page = std::make_shared<WNPrivacyViewController>();
    show(page);
    const std::string deviceId = WNUtitiesMethod::keyChainValue();
    ASSERT_GT(deviceId.size(), 8u);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"设备名称", "Korvanta iPad"},
        {"系统名称", "iOS"},
        {"系统版本", "9.3"},
        {"手机模式", "iPad"},
        {"应用程序版本", foundation::Bundle::main().buildVersion()},
        {"设备唯一标识", deviceId.substr(0, 4) + "****" + deviceId.substr(deviceId.size() - 4)},
        {"启动时间", "2026-12-14 10:00:00.000"},
        {"设备Token", "0123****0123"},
        {"PushClientId", "cid-77"},
        {"查看日志信息", ""}};
#if WN_DEBUG_TOOLS
    expected.insert(expected.begin(), {WNObjectExplorer::kName, ""});
#endif
    auto& table = *page->listTable();
    ASSERT_EQ(table.numberOfRowsInSection(0), static_cast<int>(expected.size()));
    for (size_t row = 0; row < expected.size(); ++row) {
        auto cell = cellAt<WNPrivacyTableViewCell>(table, static_cast<int>(row));
        if (!cell) {  // below the visible rows
            table.scrollToRowAtIndexPath(ui::IndexPath::forRow(static_cast<int>(row), 0),
                                         ui::TableViewScrollPosition::Bottom, false);
            window->layoutIfNeeded();
            cell = cellAt<WNPrivacyTableViewCell>(table, static_cast<int>(row));
        }
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->nameLabel->text(), expected[row].first);
        EXPECT_EQ(cell->infoLabel->text(), expected[row].second) << expected[row].first;
        EXPECT_EQ(cell->infoLabel->isHidden(), expected[row].second.empty()) << expected[row].first;
    }
    const std::pair<const char*, const char*> masking[] = {
        {"", ""}, {"abc", "****"}, {"12345678", "****"}, {"123456789", "1234****6789"}};
    for (auto [value, shown] : masking) EXPECT_EQ(WNPrivacyViewController::partiallyShown(value), shown) << value;
}

TEST_F(SettingsPagesTest, DiagnosticsWithoutLaunchTimeOrTokenAndTheLogRow) {
    auto page = std::make_shared<WNPrivacyViewController>();
    show(page);
    std::vector<std::string> names;
    for (const auto& row : page->dataArray()) names.push_back(row.name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "启动时间"), 0);
    auto token = std::find(names.begin(), names.end(), "设备Token");
    ASSERT_NE(token, names.end());
    EXPECT_FALSE(page->dataArray()[token - names.begin()].info);
    page->listTable()->tapRowAtIndexPath(ui::IndexPath::forRow(static_cast<int>(names.size()) - 1, 0));
    foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<WNLogViewController>(navigation->topViewController()));
}

}  // namespace
