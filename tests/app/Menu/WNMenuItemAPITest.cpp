#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNMenuItemAPI.h"
#include "NetworkService/Model/MenuItem.h"
#include "NetworkService/Model/WNDataModel.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Menu/MenuTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using menutest::Recorder;
using menutest::ScriptedHost;

// A newer than B; B comes first in the answer.
constexpr const char* kFollowedAB =
    R"([{"resourceId":1201,"resourceType":0,"name":"B","level":2,"timestamp":100},
        {"resourceId":1101,"resourceType":0,"name":"A","level":2,"timestamp":200}])";

coredata::ManagedObjectContext& context() { return coredata::Stack::shared().defaultContext(); }

std::vector<std::string> names(const std::vector<std::shared_ptr<MenuItem>>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item->name());
    return result;
}

std::shared_ptr<MenuItem> byId(int64_t resourceId) {
    return std::dynamic_pointer_cast<MenuItem>(
        context().findFirstByAttribute(MenuItem::kEntityName, "resourceId", resourceId));
}

// The store as the sqlite3 command-line shell reads it.
std::string sqlite(const std::string& query) {
    EXPECT_EQ(context().saveToPersistentStoreAndWait(), std::nullopt);
    std::string output;
    EXPECT_EQ(testsupport::runCommand(
                  "sqlite3 '" + coredata::Stack::shared().storeFile().string() + "' \"" + query + "\"", &output),
              0);
    return output;
}

class WNMenuItemAPITest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        auto& stack = coredata::Stack::shared();
        if (!stack.isSetUp()) {
            ASSERT_EQ(stack.setupAutoMigratingStack(WNDataModel::make()), std::nullopt);
        }
        context().deleteAllMatching(MenuItem::kEntityName, coredata::Predicate::constant(true));
        ASSERT_EQ(context().saveToPersistentStoreAndWait(), std::nullopt);
    }
    void TearDown() override {
        request.reset();
        // The requests' saves are asynchronous: let them reach the store and
        // close it while the process's data folder still exists.
        EXPECT_EQ(context().saveToPersistentStoreAndWait(), std::nullopt);
        coredata::Stack::shared().cleanUp();
        apptest::resetAppState();
    }

    void run(unsigned type, bool refresh = false) {
        if (!request || request->menuType != type) {
            request = WNRequest::createRequestWithDelegate<WNMenuItemAPI>(recorder);
            request->menuType = type;
        }
        int before = recorder->calls();
        refresh ? request->refresh() : request->start();
        ASSERT_TRUE(menutest::waitForCalls(*recorder, before + 1));
    }

    ScriptedHost host;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WNMenuItemAPI> request;
};

TEST_F(WNMenuItemAPITest, FollowedListHasTheFixedEntriesInFrontAndIsNumbered) {
    host.answer({ScriptedHost::items(kFollowedAB)});
    run(WNMenuItemAPI::kFavoriteMenu);
    ASSERT_EQ(recorder->successes, 1);
    EXPECT_NE(host.requests().at(0).target.find("/sms/ipad/v1/menus/100005018?caller=1014"), std::string::npos);
    EXPECT_EQ(names(request->menuItems()), (std::vector<std::string>{"热门直播", "我的直播", "全部直播", "A", "B"}));
    EXPECT_EQ(sqlite("SELECT orderNumber, resourceId, resourceType, name, isFixed, isFavorated FROM MenuItem "
                     "ORDER BY orderNumber"),
              "0|3|999|热门直播|1|1\n"
              "1|1|1001|我的直播|1|1\n"
              "2|2|1000|全部直播|1|1\n"
              "3|1101|0|A|0|1\n"
              "4|1201|0|B|0|1\n");
    EXPECT_EQ(names(MenuItem::findFavoriteMenu()), names(request->menuItems()));
    EXPECT_EQ(names(MenuItem::findSubscribeSubItems()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(names(MenuItem::findAllFixedMenu()), (std::vector<std::string>{"热门直播", "我的直播", "全部直播"}));
}

// What the match interfaces ask for with each entry.
TEST_F(WNMenuItemAPITest, MenuIdsPerEntry) {
    host.answer({ScriptedHost::items(kFollowedAB)});
    run(WNMenuItemAPI::kFavoriteMenu);
    EXPECT_FALSE(byId(3)->fetchAllMenuIds()) << "热门直播 has no filter";
    EXPECT_FALSE(byId(2)->fetchAllMenuIds()) << "全部直播 has no filter";
    EXPECT_EQ(byId(1)->fetchAllMenuIds(), (std::vector<std::string>{"1101", "1201"}))
        << "the fixed entries are followed too, but their ids are not competitions";
    EXPECT_EQ(byId(1201)->fetchAllMenuIds(), std::vector<std::string>{"1201"});
}

TEST_F(WNMenuItemAPITest, EntryWithAFixedIdBecomesTheFixedEntry) {
    host.answer({ScriptedHost::items(R"([{"resourceId":2,"resourceType":0,"name":"别名","level":1,"timestamp":300},
                                         {"resourceId":1101,"name":"A","level":2,"timestamp":200}])")});
    run(WNMenuItemAPI::kFavoriteMenu);
    EXPECT_EQ(names(request->menuItems()), (std::vector<std::string>{"热门直播", "我的直播", "全部直播", "A"}));
    EXPECT_EQ(sqlite("SELECT name, resourceType, isFixed, orderNumber FROM MenuItem WHERE resourceId = 2"),
              "全部直播|1000|1|2\n");
}

// Offline, the live tab still gets the fixed entries and the last followed list.
TEST_F(WNMenuItemAPITest, FailedRequestOffersFixedEntriesAndTheStoredFollowedList) {
    run(WNMenuItemAPI::kFavoriteMenu);
    ASSERT_EQ(recorder->failures, 1);
    EXPECT_EQ(names(request->menuItems()), (std::vector<std::string>{"热门直播", "我的直播", "全部直播"}));

    host.answer({ScriptedHost::items(kFollowedAB), ScriptedHost::failure()});
    run(WNMenuItemAPI::kFavoriteMenu);
    run(WNMenuItemAPI::kFavoriteMenu, /*refresh=*/true);
    EXPECT_EQ(recorder->failures, 2);
    EXPECT_EQ(names(request->menuItems()), (std::vector<std::string>{"热门直播", "我的直播", "全部直播", "A", "B"}));

    // All entries offer nothing stored.
    run(WNMenuItemAPI::kAllMenu);
    EXPECT_TRUE(request->menuItems().empty());
}

TEST_F(WNMenuItemAPITest, EmptyItemsChangeNothingAndStillSucceed) {
    host.answer({ScriptedHost::items(kFollowedAB), ScriptedHost::items("[]")});
    run(WNMenuItemAPI::kFavoriteMenu);
    std::string before = sqlite("SELECT * FROM MenuItem ORDER BY Z_PK");
    run(WNMenuItemAPI::kFavoriteMenu);
    EXPECT_EQ(recorder->successes, 2);
    EXPECT_EQ(request->menuItems().size(), 5u) << "a start keeps the earlier rows";
    EXPECT_EQ(sqlite("SELECT * FROM MenuItem ORDER BY Z_PK"), before);
    run(WNMenuItemAPI::kFavoriteMenu, /*refresh=*/true);
    EXPECT_TRUE(request->menuItems().empty()) << "a refresh emptied them first";
}

// All entries from the demo fixture: main entries by server order, their
// sub-entries replaced by each answer, icons stored as the "11" variant.
TEST_F(WNMenuItemAPITest, AllEntriesWithSubEntriesAndIconVariant) {
    auto fixture = testsupport::readFile(testsupport::sourceDir() / "testdata/demo-service/static/menus-1018.json");
    auto changed = nlohmann::json::parse(fixture);
    changed["data"]["items"][0]["subItems"] = nlohmann::json::array(
        {{{"resourceId", 1103}, {"name", "意甲"}, {"level", 2}, {"imageUrl", "http://127.0.0.1/i/seriea.png"}}});
    host.answer({{200, "application/json", fixture}, {200, "application/json", changed.dump()}});
    run(WNMenuItemAPI::kAllMenu);
    EXPECT_NE(host.requests().at(0).target.find("/sms/ipad/v1/menus/1018?caller=1014"), std::string::npos);
    EXPECT_EQ(names(request->menuItems()), (std::vector<std::string>{"足球", "篮球"}));
    EXPECT_EQ(names(MenuItem::findAllMainMenu()), (std::vector<std::string>{"足球", "篮球"}));
    EXPECT_EQ(sqlite("SELECT resourceId, imageUrl FROM MenuItem WHERE resourceId IN (1001, 1002) ORDER BY resourceId"),
              "1001|http://127.0.0.1/images/menu/football/11.png\n"
              "1002|http://127.0.0.1/images/menu/11.png\n");
    EXPECT_EQ(names(byId(1001)->subMenus()), (std::vector<std::string>{"英超", "西甲"}));
    EXPECT_EQ(byId(1101)->parentMenu()->name(), "足球");

    run(WNMenuItemAPI::kAllMenu);
    EXPECT_EQ(names(byId(1001)->subMenus()), std::vector<std::string>{"意甲"});
    EXPECT_EQ(sqlite("SELECT imageUrl FROM MenuItem WHERE resourceId = 1103"), "http://127.0.0.1/i/seriea/11.png\n");
    EXPECT_EQ(names(MenuItem::findAllSubMenu()).size(), 4u) << "entries are never deleted here";
    EXPECT_EQ(names(byId(1001)->unsubscribeSubItems()), std::vector<std::string>{"意甲"});
}

// The bulk saves no page calls: orphaned sub-entries and unfollowed empty
// main entries go; older main entries go.
TEST_F(WNMenuItemAPITest, BulkSavesDropStaleEntries) {
    auto rows = nlohmann::json::parse(R"([
        {"resourceId":10,"name":"main","level":1,"timestamp":50,"orderIndex":0,"subItems":[{"resourceId":11,"name":"sub","level":2}]},
        {"resourceId":20,"name":"empty","level":1,"timestamp":40,"orderIndex":1},
        {"resourceId":30,"name":"orphan","level":2}])");
    ASSERT_EQ(MenuItem::saveData(rows)->size(), 3u);
    EXPECT_FALSE(MenuItem::saveData(nlohmann::json::array()));
    EXPECT_EQ(sqlite("SELECT name FROM MenuItem ORDER BY resourceId"), "main\nsub\n");

    auto newer = nlohmann::json::parse(R"([{"resourceId":40,"name":"newer","level":1,"timestamp":60,"orderIndex":1}])");
    EXPECT_EQ(names(WNMenuItemAPI::saveData(newer)), std::vector<std::string>{"newer"});
    EXPECT_EQ(sqlite("SELECT name FROM MenuItem WHERE level = 1"), "newer\n");
}

}  // namespace
