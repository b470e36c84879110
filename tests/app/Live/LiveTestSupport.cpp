#include "tests/app/Live/LiveTestSupport.h"

#include "Classes/Live/WNLiveManager.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UserManager.h"
#include "NetworkService/Model/WNDataModel.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UserNotifications.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

namespace livetest {

using foundation::Clock;

coredata::ManagedObjectContext& context() { return coredata::Stack::shared().defaultContext(); }

std::shared_ptr<MenuItem> menu(int resourceType, int64_t resourceId) {
    auto item = context().insertNew<MenuItem>(MenuItem::kEntityName);
    item->setValue("resourceType", resourceType);
    item->setValue("resourceId", resourceId);
    item->setValue("isFixed", resourceType >= MenuItem::kTypeHot);
    item->setValue("isFavorated", true);
    return item;
}

std::shared_ptr<Match> importMatch(const nlohmann::json& record) {
    return std::dynamic_pointer_cast<Match>(context().importObject(Match::kEntityName, record));
}

nlohmann::json episode(int64_t id, const std::string& day, const std::string& hhmm, int liveStatus) {
    return {{"id", id},
            {"matchTime", day + hhmm + "00"},
            {"liveStatus", liveStatus},
            {"cid", "1101"},
            {"cName", "英超"},
            {"isVs", true},
            {"competitors",
             {{{"teamId", id * 10 + 1}, {"teamName", "主队"}, {"isHome", true}, {"score", "2"}},
              {{"teamId", id * 10 + 2}, {"teamName", "客队"}, {"isHome", false}, {"score", "1"}}}}};
}

std::vector<int64_t> programIds(const std::vector<std::shared_ptr<Match>>& matches) {
    std::vector<int64_t> ids;
    for (auto& match : matches) ids.push_back(match->programId());
    return ids;
}

std::string sqlite(const std::string& query) {
    EXPECT_EQ(context().saveToPersistentStoreAndWait(), std::nullopt);
    std::string output;
    EXPECT_EQ(testsupport::runCommand(
                  "sqlite3 '" + coredata::Stack::shared().storeFile().string() + "' \"" + query + "\"", &output),
              0);
    return output;
}

void moveNowTo(foundation::Date when) {
    ASSERT_GT(when.secondsSince1970, Clock::wallSeconds());
    Clock::advanceVirtual(Clock::fromSeconds(when.secondsSince1970 - Clock::wallSeconds()));
}

foundation::Date localDate(int64_t year, int month, int day, int hour, int minute) {
    return *foundation::Calendar().date({year, month, day, hour, minute, 0});
}

bool runUntil(const std::function<bool()>& done, double seconds) { return testsupport::runMainUntil(done, seconds); }

OddScreenSize::OddScreenSize() { ui::Screen::main().setSize({1280, 800}); }

OddScreenSize::~OddScreenSize() { ui::Screen::main().resetForTesting(); }

void LiveStoreTest::SetUp() {
    apptest::resetAppState();
    Clock::useVirtual();
    auto& stack = coredata::Stack::shared();
    if (!stack.isSetUp()) {
        ASSERT_EQ(stack.setupAutoMigratingStack(WNDataModel::make()), std::nullopt);
    }
    for (const char* entity : {Match::kEntityName, Team::kEntityName, LiveInfo::kEntityName, MenuItem::kEntityName})
        context().deleteAllMatching(entity, coredata::Predicate::constant(true));
    ASSERT_EQ(context().saveToPersistentStoreAndWait(), std::nullopt);
    WNLiveManager::sharedInstance().resetForTesting();
    ui::UserNotifications::shared().resetForTesting();
    // A user row an earlier test left belongs to a store that is closed.
    UserManager::sharedInstance().setUserInfo(nullptr);
}

void LiveStoreTest::TearDown() {
    WNLiveManager::sharedInstance().resetForTesting();
    EXPECT_EQ(context().saveToPersistentStoreAndWait(), std::nullopt);
    coredata::Stack::shared().cleanUp();
    apptest::resetAppState();
}

}  // namespace livetest
