#include "tests/app/AppTestSupport.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "analytics/KJAnalytics.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/AnalyticsClient.h"
#include "platform/sdk/CommentClient.h"
#include "platform/sdk/PushClient.h"
#include "platform/sdk/ShareClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/UserNotifications.h"

namespace apptest {

bool CapturingLogger::contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

void CapturingLogger::writeLine(const std::string& line, const logging::LogMessage&) {
    std::lock_guard lock(mutex_);
    lines.push_back(line);
}

FullStore::FullStore() { coredata::Stack::shared().store().failSavesForTesting(true); }

FullStore::~FullStore() { coredata::Stack::shared().store().failSavesForTesting(false); }

void resetAppState() {
    WNAppState::setShared(nullptr);
    // A fresh application: launching state, no delegate, nothing opened.
    ui::Application::setShared(nullptr);
    // The bars' look an earlier root controller set.
    ui::NavigationBar::setAppearanceBackgroundImage(nullptr);
    logging::Log::removeAllLoggers();
    net::Reachability::setSimulatedStatus(std::nullopt);
    foundation::NotificationCenter::defaultCenter().resetForTesting();
    foundation::RunLoop::main().resetForTesting();
    foundation::Clock::useReal();
    WNGlobleVariate::sharedInstance().resetForTesting();
    QMMediaPlayerInfrastructureContext::resetForTesting();
    QMMediaPlayerSDKAnalyticsReporter::sharedReporter().resetForTesting();
    KJAnalytics::resetForTesting();
    sdk::AnalyticsClient::shared().resetForTesting();
    sdk::PushClient::shared().resetForTesting();
    sdk::ShareClient::shared().resetForTesting();
    sdk::CommentClient::shared().resetForTesting();
    WNReplyDataManager::instance().resetForTesting();
    WNCommentViewController::setLoginPresenter(nullptr);
    ui::Keyboard::shared().resetForTesting();
    ui::UserNotifications::shared().resetForTesting();
    // A user row of an earlier test's store must not outlive that store.
    UserManager::sharedInstance().setUserInfo(nullptr);
    ui::NavigationBar::setAppearanceBackgroundImage(nullptr);
    for (auto* defaults : {&foundation::UserDefaults::standard(), &foundation::UserDefaults::appGroup()}) {
        for (const auto& [key, value] : defaults->dictionaryRepresentation()) defaults->removeObjectForKey(key);
    }
}

bool tipShows(const std::shared_ptr<ui::View>& root, const std::string& text) {
    if (!root) return false;
    if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(root);
        hud && hud->isShowing() && hud->labelText() == text)
        return true;
    for (auto& child : root->subviews())
        if (tipShows(child, text)) return true;
    return false;
}

}  // namespace apptest
