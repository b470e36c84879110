#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Helpers/WNDeviceId.h"
#include "analytics/KJAnalytics.h"
#include "analytics/MetrionProvider.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/NetError.h"
#include "platform/security/Keychain.h"
#include "tests/app/AppTestSupport.h"

namespace {

class HelpersTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override { apptest::resetAppState(); }
};

TEST_F(HelpersTest, HexColours) {
    const ui::Color teal{0, 0xcf / 255.0, 0xd1 / 255.0, 1};
    for (const char* text : {"#00cfd1", "#00CFD1", "0x00cfd1", "00cfd1"})
        EXPECT_EQ(WNUtitiesMethod::colorWithHexColorString(text), teal) << text;
    for (const char* text : {"#0cf", "#00cfd1f", "", "zz"})
        EXPECT_EQ(WNUtitiesMethod::colorWithHexColorString(text, 0.5), ui::Color::blackColor()) << text;
    const ui::Color slate{34 / 255.0, 46 / 255.0, 54 / 255.0, 0.5};
    EXPECT_EQ(WNUtitiesMethod::colorWithHexColorString("#222e36", 0.5), slate);
}

TEST_F(HelpersTest, DurationTexts) {
    EXPECT_EQ(WNUtitiesMethod::totalTimeText(3599.9), "59:59");
    EXPECT_EQ(WNUtitiesMethod::totalTimeText(3600), "01:00:00");
    EXPECT_EQ(WNUtitiesMethod::totalTimeText(61), "01:01");
    EXPECT_EQ(WNUtitiesMethod::formattermmssDate(62 * 60 + 5), "62'05\"");
    // A player that does not know the duration yet reports NaN or infinity;
    // casting those to whole seconds is undefined. A time below zero is no
    // time either: it would read "00:-7".
    for (double unknown : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, -7.0, -0.5, -3600.0, -3661.0}) {
        EXPECT_EQ(WNUtitiesMethod::totalTimeText(unknown), "--:--") << unknown;
        EXPECT_EQ(WNUtitiesMethod::formattermmssDate(unknown), "--:--") << unknown;
    }
    EXPECT_EQ(WNUtitiesMethod::formatterHHhhDate("2015-06-01 19:35:00"), "19:35");
    EXPECT_EQ(WNUtitiesMethod::formatterMMDDDate("2015-06-01 19:35:00"), "06月01日");
    EXPECT_EQ(WNUtitiesMethod::formatterDateString("20150601193500", "yyyyMMddHHmmss", "yyyy-MM-dd HH:mm"),
              "2015-06-01 19:35");
}

TEST_F(HelpersTest, ImageVariantPath) {
    EXPECT_EQ(WNUtitiesMethod::regularImagePath("http://img.example/a/pic.jpg", "11"),
              "http://img.example/a/pic/11.jpg");
}

TEST_F(HelpersTest, KeychainDeviceIdIsStableUntilRemoved) {
    std::string first = WNUtitiesMethod::keyChainValue();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(WNUtitiesMethod::keyChainValue(), first);
    security::Keychain::shared().deletePassword(WNDeviceId::kKeychainService, WNDeviceId::kKeychainAccount);
    EXPECT_NE(WNUtitiesMethod::keyChainValue(), first);
}

struct Page : WNNotificationSubscriber {
    std::vector<long> statuses;
    int covered = 0;
    void networkChanged(long status) override { statuses.push_back(status); }
    void mediaPlayerViewControllerAddtionView() override { ++covered; }
};

TEST_F(HelpersTest, SubscribingTwiceDeliversOnceAndRemovingKeepsOwnObservers) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    Page page;
    int own = 0;
    center.addObserver(&page, kEditOrderAndCollect, nullptr, [&](const foundation::Notification&) { ++own; });
    page.wn_addNotification();
    page.wn_addNotification();
    center.post(kWNNetWorkChangedNotification);
    center.post(kMediaPlayerViewControllerAddtionView);
    EXPECT_EQ(page.statuses, std::vector<long>{0});
    EXPECT_EQ(page.covered, 1);

    page.wn_removeNotification();
    center.post(kWNNetWorkChangedNotification);
    WNNotificationSubscriber::wn_postCollectEditNotification();
    EXPECT_EQ(page.statuses.size(), 1u);
    EXPECT_EQ(own, 1);

    WNNotificationSubscriber quiet;  // implements nothing
    quiet.wn_addNotification();
    center.post(kAPPDidReceiveNotification);
}

TEST_F(HelpersTest, NetworkValidityFollowsTheStatus) {
    auto& state = WNGlobleVariate::sharedInstance();
    state.setNetworkStatus(2);
    EXPECT_TRUE(state.isNetworkValid());
    state.setNetworkStatus(0);
    EXPECT_FALSE(state.isNetworkValid());
}

TEST_F(HelpersTest, AnalyticsRegistryRefusesNullAndDuplicateProviders) {
    net::Error error;
    EXPECT_FALSE(KJAnalytics::registerProvider(nullptr, &error));
    EXPECT_EQ(error.code, -2);
    EXPECT_EQ(error.domain, KJAnalytics::kIllegalProviderErrorDomain);
    EXPECT_TRUE(KJAnalytics::registerProvider(std::make_shared<MetrionProvider>("A")));
    EXPECT_FALSE(KJAnalytics::registerProvider(std::make_shared<MetrionProvider>("B"), &error));
    EXPECT_EQ(error.code, -1);
    EXPECT_THROW(MetrionProvider(" \n\t"), std::invalid_argument);
}

}  // namespace
