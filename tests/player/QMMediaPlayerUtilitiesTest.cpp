#include <gtest/gtest.h>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

namespace {

using Utilities = QMMediaPlayerUtilities;

TEST(QMMediaPlayerUtilitiesTest, MessagesOfKnownAndUnknownCodes) {
    const std::pair<long, const char*> cases[] = {
        {1, "大陆ip受限-点播"},
        {14, "RVN服务器过载"},
        {33, "码流为空"},
        {1004, "新媒资接口访问其它错误"},
        {2004, "直播接口访问其他错误"},
        {10000, "正常"},
        {-8888, "其它异常"},
        {99, "未知错误"},
        {0, "未知错误"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(Utilities::localizedDetailMessages(code), text) << code;
}

TEST(QMMediaPlayerUtilitiesTest, QualityTitles) {
    EXPECT_EQ(Utilities::humanReadableTitleWithQualityName("mp4_350"), "流畅");
    EXPECT_EQ(Utilities::humanReadableTitleWithQualityName("flv_350"), "流畅");
    EXPECT_EQ(Utilities::humanReadableTitleWithQualityName("mp4_800"), "标清");
    EXPECT_EQ(Utilities::humanReadableTitleWithQualityName("flv_1080p3m"), "1080P");
    EXPECT_EQ(Utilities::humanReadableTitleWithQualityName("MP4_350"), std::nullopt);
    EXPECT_EQ(Utilities::humanReadableTitleWithQualityName("sd"), std::nullopt);
}

TEST(QMMediaPlayerUtilitiesTest, PositionTexts) {
    EXPECT_EQ(Utilities::translateToHHMMSSText(3725.9), "01:02:05");
    EXPECT_EQ(Utilities::translateToMMSSText(3725.9), "02:05");
    EXPECT_EQ(Utilities::translateToHHMMSSText(0.4), "00:00:00");
    EXPECT_EQ(Utilities::translateToMMSSText(0.4), "00:00");
}

TEST(QMMediaPlayerUtilitiesTest, ColoursFromHtmlMarks) {
    const ui::Color accent = Utilities::colorWithHTMLColorMark("#29c4c6");
    for (const char* mark : {"#29C4C6", "0x29c4c6", "29c4c6"}) {
        const ui::Color color = Utilities::colorWithHTMLColorMark(mark);
        EXPECT_EQ(color.hexString(), accent.hexString()) << mark;
    }
    EXPECT_EQ(accent.hexString(), "#29c4c6");
    for (const char* mark : {"#fff", "29c4c6ff", "#29c4cg", ""})
        EXPECT_EQ(Utilities::colorWithHTMLColorMark(mark).hexString(), "#000000") << mark;
    EXPECT_DOUBLE_EQ(Utilities::colorWithHTMLColorMark("#29c4c6", 0.5).alpha, 0.5);
    auto image = Utilities::imageWithColor(accent);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (ui::Size{1, 1}));
}

TEST(QMMediaPlayerUtilitiesTest, ServiceTimesReadInShanghaiTime) {
    auto shanghai = foundation::TimeZone::named("Asia/Shanghai");
    ASSERT_TRUE(shanghai) << "the tz database (tzdata) is needed";
    auto date = Utilities::dateFromString("2026-03-02 19:35:00", shanghai);
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->secondsSince1970, 1772451300);
    EXPECT_FALSE(Utilities::dateFromString("2026-03-02T19:35:00", shanghai));
    EXPECT_FALSE(Utilities::dateFromString("", shanghai));
}

TEST(QMMediaPlayerUtilitiesTest, PreferredQualityIsKeptPerKindAndLiveOneIsForgottenOnLogout) {
    QMMediaPlayerSetPreferredQualityName("mp4_800", 0);
    QMMediaPlayerSetPreferredQualityName("flv_1000", 1);
    QMMediaPlayerSetPreferredQualityName(std::nullopt, 1);
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(0), "mp4_800");
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(1), "flv_1000");
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey("current_User_Stream1"), "flv_1000");
    QMMediaPlayerConfiguration::resetLiveStream();
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(1), std::nullopt);
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(0), "mp4_800");
}

TEST(QMMediaPlayerUtilitiesTest, StreamTypeNames) {
    const std::pair<QMMediaStreamType, const char*> cases[] = {
        {1001, "VOD"}, {1002, "LIVE"}, {1003, "STATION"}, {0, "N/A"}, {1004, "N/A"}};
    for (const auto& [type, name] : cases) EXPECT_EQ(QMMediaStreamTypeName(type), name) << type;
}

}  // namespace
