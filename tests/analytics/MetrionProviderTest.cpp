#include <gtest/gtest.h>

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsConfiguration.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/MetrionProvider.h"
#include "platform/sdk/AnalyticsClient.h"

namespace {

const std::string kKey = "0123456789ABCDEF0123456789ABCDEF";

class MetrionProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        KJAnalytics::resetForTesting();
        client().resetForTesting();
    }
    void TearDown() override { KJAnalytics::resetForTesting(); }
    static sdk::AnalyticsClient& client() { return sdk::AnalyticsClient::shared(); }
};

TEST_F(MetrionProviderTest, BlankKeysAreRefusedAndOthersKeptAsGiven) {
    for (const char* blank : {"", " ", " \n\t\r "}) {
        try {
            MetrionProvider provider(blank);
            ADD_FAILURE() << "accepted [" << blank << "]";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(),
                         "com.korvanta.component.kjanalytics.provider.invalidqelappkey: "
                         "Metrion AppID should not be null!");
        }
    }
    MetrionProvider padded(" " + kKey + "\n");
    EXPECT_EQ(padded.priority(), 200);
    padded.startupWithConfiguration(KJAnalyticsConfiguration::standardConfiguration());
    EXPECT_TRUE(client().hasAppKey(" " + kKey + "\n"));
}

TEST_F(MetrionProviderTest, TheConfigurationSetsTheClientsSwitchesAndChannel) {
    struct Case {
        std::shared_ptr<KJAnalyticsConfiguration> configuration;
        bool crashes, logging;
        std::optional<std::string> channel;
    };
    const Case cases[] = {
        {KJAnalyticsConfiguration::debugConfiguration(), true, true, "InHouse"},
        {KJAnalyticsConfiguration::standardConfiguration(), true, false, "AppStore"},
        {nullptr, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        client().resetForTesting();
        MetrionProvider(kKey).startupWithConfiguration(c.configuration);
        EXPECT_TRUE(client().hasAppKey(kKey));
        EXPECT_EQ(client().crashReportEnabled(), c.crashes);
        EXPECT_EQ(client().logEnabled(), c.logging);
        EXPECT_EQ(client().channelId(), c.channel);
    }
}

TEST_F(MetrionProviderTest, EventsAndPagesReachTheClientUnchanged) {
    KJAnalytics::setupWithConfiguration(KJAnalyticsConfiguration::debugConfiguration());
    ASSERT_TRUE(KJAnalytics::registerProvider(std::make_shared<MetrionProvider>(kKey)));
    EXPECT_EQ(client().channelId(), "InHouse");
    EXPECT_TRUE(client().logEnabled());

    foundation::PropertyList::Dictionary parameters{{"newsid", "12345"}, {"position", 3}};
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier("app.news_click", parameters));
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithName("观看", "app.watch_video"));
    KJAnalytics::pageDidAppear("新闻");
    KJAnalytics::pageWillDisappear("新闻");

    auto tracked = client().trackedEvents();
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_EQ(tracked[0].label, "app.news_click");
    EXPECT_EQ(tracked[0].parameters, parameters);
    EXPECT_EQ(tracked[1].identifier, "app.watch_video");
    EXPECT_EQ(tracked[1].label, "观看");
    EXPECT_FALSE(tracked[1].parameters.has_value()) << "no parameters: no dictionary";
    EXPECT_EQ(client().pageTransitions(), (std::vector<std::string>{"begin 新闻", "end 新闻"}));
}

}  // namespace
