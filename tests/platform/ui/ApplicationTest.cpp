#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

using ui::Application;
using ui::ApplicationState;

namespace {

// Writes down, in one list, what the delegate heard and what was posted.
struct Journal : ui::ApplicationDelegate {
    std::vector<std::string> entries;
    void applicationWillResignActive() override { entries.push_back("delegate: will resign active"); }
    void applicationDidEnterBackground() override { entries.push_back("delegate: did enter background"); }
    void applicationWillEnterForeground() override { entries.push_back("delegate: will enter foreground"); }
    void applicationDidBecomeActive() override { entries.push_back("delegate: did become active"); }
    void applicationWillTerminate() override { entries.push_back("delegate: will terminate"); }
};

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override {
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.resetForTesting();
        for (const char* name :
             {ui::kUIApplicationWillResignActiveNotification, ui::kUIApplicationDidEnterBackgroundNotification,
              ui::kUIApplicationWillEnterForegroundNotification, ui::kUIApplicationDidBecomeActiveNotification,
              ui::kUIApplicationWillTerminateNotification}) {
            center.addObserver(name, nullptr, [this](const foundation::Notification& n) {
                journal->entries.push_back("posted: " + n.name);
            });
        }
        application.setDelegate(journal);
    }
    void TearDown() override { foundation::NotificationCenter::defaultCenter().resetForTesting(); }
    std::vector<std::string> take() { return std::exchange(journal->entries, {}); }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    Application application;
};

}  // namespace

// Each step passes through the states in between, tells the delegate first
// and then posts; a step to the state the application is in does nothing.
TEST_F(ApplicationTest, StateChangesTellTheDelegateThenPostInTheSystemsOrder) {
    struct Step {
        void (Application::*change)();
        ApplicationState after;
        std::vector<std::string> heard;
    };
    const Step steps[] = {
        {&Application::becomeActive,
         ApplicationState::Active,
         {"delegate: did become active", "posted: UIApplicationDidBecomeActiveNotification"}},
        {&Application::becomeActive, ApplicationState::Active, {}},
        {&Application::enterBackground,
         ApplicationState::Background,
         {"delegate: will resign active", "posted: UIApplicationWillResignActiveNotification",
          "delegate: did enter background", "posted: UIApplicationDidEnterBackgroundNotification"}},
        {&Application::enterBackground, ApplicationState::Background, {}},
        {&Application::resignActive, ApplicationState::Background, {}},
        {&Application::becomeActive,
         ApplicationState::Active,
         {"delegate: will enter foreground", "posted: UIApplicationWillEnterForegroundNotification",
          "delegate: did become active", "posted: UIApplicationDidBecomeActiveNotification"}},
        {&Application::resignActive,
         ApplicationState::Inactive,
         {"delegate: will resign active", "posted: UIApplicationWillResignActiveNotification"}},
        {&Application::enterForeground, ApplicationState::Inactive, {}},
        {&Application::terminate,
         ApplicationState::Inactive,
         {"delegate: will terminate", "posted: UIApplicationWillTerminateNotification"}},
    };
    EXPECT_EQ(application.applicationState(), ApplicationState::Inactive) << "launching";
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        (application.*step.change)();
        EXPECT_EQ(application.applicationState(), step.after);
        EXPECT_EQ(take(), step.heard);
    }
}

TEST_F(ApplicationTest, NotificationsArePostedAfterTheDelegateIsGone) {
    application.setDelegate(std::make_shared<Journal>());  // destroyed at once
    application.becomeActive();
    application.enterBackground();
    EXPECT_EQ(take(), (std::vector<std::string>{"posted: UIApplicationDidBecomeActiveNotification",
                                                "posted: UIApplicationWillResignActiveNotification",
                                                "posted: UIApplicationDidEnterBackgroundNotification"}));
}
