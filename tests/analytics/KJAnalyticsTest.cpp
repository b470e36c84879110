#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsApiStatus.h"
#include "analytics/KJAnalyticsConfiguration.h"
#include "analytics/KJAnalyticsError.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/MetrionProvider.h"
#include "platform/net/NetError.h"
#include "platform/sdk/AnalyticsClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/analytics/RecordingProvider.h"

namespace {

using analyticstest::ProviderOfClass;
using analyticstest::RecordingProvider;
using Log = RecordingProvider::Log;
using Operation = KJAnalyticsProvider::Operation;

const std::set<Operation> kEveryOptional = {Operation::startSession,
                                            Operation::submitTimingEvent,
                                            Operation::submitError,
                                            Operation::submitException,
                                            Operation::submitErrorWithIdentifier,
                                            Operation::eventDidBegin,
                                            Operation::eventWillEnd,
                                            Operation::submitAPIStatus};

class KJAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KJAnalytics::resetForTesting();
        sdk::AnalyticsClient::shared().resetForTesting();
    }
    void TearDown() override { KJAnalytics::resetForTesting(); }

    template <int N>
    std::shared_ptr<ProviderOfClass<N>> provider(const std::string& name, int64_t priority,
                                                 std::set<Operation> implemented = {}) {
        return std::make_shared<ProviderOfClass<N>>(name, priority, log, std::move(implemented));
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(KJAnalyticsTest, RegistrationRefusesNothingAndASecondProviderOfTheSameClass) {
    net::Error error{"untouched", 7, {}};
    EXPECT_TRUE(KJAnalytics::registerProvider(provider<1>("first", 0), &error));
    EXPECT_EQ(error.domain, "untouched") << "the error is written only on failure";

    EXPECT_FALSE(KJAnalytics::registerProvider(nullptr, &error));
    EXPECT_EQ(error.domain, "com.korvanta.component.kjanalytics.error.illegalprovider");
    EXPECT_EQ(error.code, -2);
    EXPECT_TRUE(error.userInfo.empty());

    auto second = provider<1>("second", 0);
    EXPECT_FALSE(KJAnalytics::registerProvider(second, &error));
    EXPECT_EQ(error.domain, "com.korvanta.component.kjanalytics.error.provideralreadyexists");
    EXPECT_EQ(error.code, -1);
    EXPECT_TRUE(second->startups.empty()) << "a refused provider is not started";
    EXPECT_FALSE(KJAnalytics::registerProvider(nullptr)) << "the error is optional";

    // A subclass is a class of its own.
    class Derived : public ProviderOfClass<1> {
        using ProviderOfClass<1>::ProviderOfClass;
    };
    EXPECT_TRUE(KJAnalytics::registerProvider(std::make_shared<Derived>("derived", 0, log)));
    EXPECT_EQ(KJAnalytics::providers().size(), 2u);
}

TEST_F(KJAnalyticsTest, EveryFanOutVisitsByPriorityAndSkipsWhoLacksAnOptionalOperation) {
    // Registered out of order; "none" implements no optional operation.
    KJAnalytics::registerProvider(provider<1>("p200", 200, kEveryOptional));
    KJAnalytics::registerProvider(provider<2>("p50", 50, kEveryOptional));
    KJAnalytics::registerProvider(provider<3>("p100", 100, kEveryOptional));
    KJAnalytics::registerProvider(provider<4>("none", 150));

    auto event = KJAnalyticsEvent::eventWithIdentifier("app.newstab");
    struct Case {
        const char* operation;  // as logged
        std::function<void()> fanOut;
        bool everyProvider;  // a required operation
    };
    const Case cases[] = {
        {"startSession", [] { KJAnalytics::startSession(); }, false},
        {"submitEvent app.newstab", [&] { KJAnalytics::submitEvent(event); }, true},
        {"submitTimingEvent app.t",
         [] { KJAnalytics::submitEvent(KJAnalyticsTimingEvent::eventWithIdentifier("app.t", {}, 2.5)); }, false},
        {"eventDidBegin app.newstab", [&] { KJAnalytics::eventDidBegin(event); }, false},
        {"eventWillEnd app.newstab", [&] { KJAnalytics::eventWillEnd(event); }, false},
        {"didEnterPage 新闻", [] { KJAnalytics::pageDidAppear("新闻"); }, true},
        {"didLeavePage 新闻", [] { KJAnalytics::pageWillDisappear("新闻"); }, true},
        {"submitAPIStatus", [] { KJAnalytics::submitAPIStatus(std::make_shared<KJAnalyticsApiStatus>("api")); }, false},
        {"submitError",
         [] {
             KJAnalytics::submitAnalyticsError(KJAnalyticsError::analyticsErrorWithIdentifier("e", {"d", 1, {}}));
         },
         false},
        {"submitException", [] { KJAnalytics::submitException(std::make_exception_ptr(std::runtime_error("x"))); },
         false},
        {"submitErrorWithIdentifier e", [] { KJAnalytics::submitErrorWithIdentifier("e"); }, false},
    };
    for (const auto& c : cases) {
        log->clear();
        c.fanOut();
        std::string op = c.operation;
        Log expected = {"p200 " + op, "p100 " + op, "p50 " + op};
        if (c.everyProvider) expected.insert(expected.begin() + 1, "none " + op);
        EXPECT_EQ(*log, expected) << c.operation;
    }
}

TEST_F(KJAnalyticsTest, TimingEventsNeverReachTheServiceProvider) {
    KJAnalytics::setupWithConfiguration(KJAnalyticsConfiguration::standardConfiguration());
    KJAnalytics::registerProvider(std::make_shared<MetrionProvider>("0123456789ABCDEF0123456789ABCDEF"));
    KJAnalytics::submitEvent(KJAnalyticsTimingEvent::eventWithIdentifier("iosapp.t", {}, 3));
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier("app.newstab"));
    auto tracked = sdk::AnalyticsClient::shared().trackedEvents();
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].identifier, "app.newstab");
}

TEST_F(KJAnalyticsTest, DebugLineIsWrittenBeforeTheProvidersOnlyWithADebugConfiguration) {
    auto recorder = provider<1>("p", 0);
    KJAnalytics::registerProvider(recorder);
    auto event = KJAnalyticsEvent::eventWithIdentifier("app.newstab");
    struct Case {
        std::function<void()> report;
        const char* line;
    };
    const Case cases[] = {
        {[&] { KJAnalytics::submitEvent(event); }, "[KJAnalytics]: submit event: app.newstab\n"},
        {[&] { KJAnalytics::eventDidBegin(event); }, "[KJAnalytics]: did start event recording: app.newstab\n"},
        {[&] { KJAnalytics::eventWillEnd(event); }, "[KJAnalytics]: will end event recording: app.newstab\n"},
        {[] { KJAnalytics::pageDidAppear("直播"); }, "[KJAnalytics]: did enter page: 直播\n"},
        {[] { KJAnalytics::pageWillDisappear("直播"); }, "[KJAnalytics]: will leave page: 直播\n"},
        {[] { KJAnalytics::submitErrorWithIdentifier("e"); }, ""},
    };
    auto output = [](const std::function<void()>& report) {
        testing::internal::CaptureStdout();
        report();
        return testing::internal::GetCapturedStdout();
    };
    for (const auto& c : cases) EXPECT_EQ(output(c.report), "") << "before setup: " << c.line;
    KJAnalytics::setupWithConfiguration(KJAnalyticsConfiguration::standardConfiguration());
    for (const auto& c : cases) EXPECT_EQ(output(c.report), "") << "store build: " << c.line;
    KJAnalytics::setupWithConfiguration(KJAnalyticsConfiguration::debugConfiguration());
    for (const auto& c : cases) EXPECT_EQ(output(c.report), c.line);
}

TEST_F(KJAnalyticsTest, ProvidersAreStartedAtRegistrationAndAgainAtEverySetup) {
    auto early = provider<1>("early", 0);
    KJAnalytics::registerProvider(early);
    ASSERT_EQ(early->startups.size(), 1u);
    EXPECT_EQ(early->startups[0], nullptr) << "registered before setup: started without a configuration";

    auto debug = KJAnalyticsConfiguration::debugConfiguration();
    KJAnalytics::setupWithConfiguration(debug);
    auto late = provider<2>("late", 0);
    KJAnalytics::registerProvider(late);
    EXPECT_EQ(early->startups, (std::vector{std::shared_ptr<KJAnalyticsConfiguration>(), debug}));
    EXPECT_EQ(late->startups, std::vector{debug}) << "the same object is handed on";

    auto standard = KJAnalyticsConfiguration::standardConfiguration();
    KJAnalytics::setupWithConfiguration(standard);
    EXPECT_EQ(early->startups.back(), standard);
    EXPECT_EQ(late->startups.back(), standard);
}

TEST_F(KJAnalyticsTest, PresetsAreIndependentObjectsWithTheirValues) {
    auto standard = KJAnalyticsConfiguration::standardConfiguration();
    auto debug = KJAnalyticsConfiguration::debugConfiguration();
    auto compromise = KJAnalyticsConfiguration::compromiseConfiguration();
    EXPECT_NE(debug, compromise);
    for (const auto& c : {debug, compromise}) {
        EXPECT_TRUE(c->debugEnabled);
        EXPECT_EQ(c->maximiumReportingAttempts, 5u);
        EXPECT_EQ(c->publishChannel, "InHouse");
        EXPECT_EQ(c->reportingPeriod, 30);
        EXPECT_EQ(c->networkingStatusAllowed, 3);
        EXPECT_EQ(c->reportingPolicy, 10);
    }
    EXPECT_FALSE(standard->debugEnabled);
    EXPECT_EQ(standard->maximiumReportingAttempts, 3u);
    EXPECT_EQ(standard->publishChannel, "AppStore");
    EXPECT_EQ(standard->reportingPeriod, 1800);
    EXPECT_EQ(standard->networkingStatusAllowed, 1);
    EXPECT_EQ(standard->reportingPolicy, 13);
    standard->publishChannel = "changed";
    EXPECT_EQ(KJAnalyticsConfiguration::standardConfiguration()->publishChannel, "AppStore");
}

TEST_F(KJAnalyticsTest, RemoveProviderTakesExactlyThatClassAndKeepsTheOrder) {
    class Derived : public ProviderOfClass<1> {
        using ProviderOfClass<1>::ProviderOfClass;
    };
    KJAnalytics::registerProvider(provider<1>("removed", 300));
    KJAnalytics::registerProvider(provider<2>("high", 200));
    KJAnalytics::registerProvider(std::make_shared<Derived>("subclass", 100, log));
    KJAnalytics::registerProvider(provider<3>("low", 50));
    KJAnalytics::removeProvider(typeid(ProviderOfClass<1>));
    log->clear();
    KJAnalytics::pageDidAppear("p");
    EXPECT_EQ(*log, (Log{"high didEnterPage p", "subclass didEnterPage p", "low didEnterPage p"}));
}

// The delegate a navigation controller had before it was observed.
struct OwnDelegate : ui::NavigationControllerDelegate {
    explicit OwnDelegate(std::shared_ptr<Log> log) : log(std::move(log)) {}
    void willShowViewController(ui::NavigationController&, ui::ViewController& shown, bool) override {
        log->push_back("own willShow " + shown.title());
    }
    void didShowViewController(ui::NavigationController&, ui::ViewController& shown, bool) override {
        log->push_back("own didShow " + shown.title());
    }
    std::shared_ptr<Log> log;
};

TEST_F(KJAnalyticsTest, AnObservedNavigationControllerReportsPagesAndKeepsItsDelegate) {
    KJAnalytics::registerProvider(provider<1>("p", 0));
    OwnDelegate own(log);
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("首页");
    auto navigation = std::make_shared<ui::NavigationController>(root);
    navigation->setDelegate(&own);
    auto window = ui::make<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    KJAnalytics::observeNavigationController(*navigation);
    KJAnalytics::observeNavigationController(*navigation);  // twice must not loop

    log->clear();
    auto detail = std::make_shared<ui::ViewController>();
    detail->setTitle("详情");
    navigation->pushViewController(detail, false);
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_EQ(*log, (Log{"own willShow 详情", "p didEnterPage 详情", "own didShow 详情", "own willShow ",
                         "p didEnterPage ", "own didShow "}))
        << "the page is reported before the own delegate hears of it; no title, no name";
}

TEST_F(KJAnalyticsTest, EventsFromManyThreadsAllReachTheService) {
    KJAnalytics::setupWithConfiguration(KJAnalyticsConfiguration::standardConfiguration());
    KJAnalytics::registerProvider(std::make_shared<MetrionProvider>("0123456789ABCDEF0123456789ABCDEF"));
    constexpr int kThreads = 4, kEvents = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kEvents; ++i) KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier("app.x"));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(sdk::AnalyticsClient::shared().trackedEvents().size(), size_t(kThreads * kEvents));
}

}  // namespace
