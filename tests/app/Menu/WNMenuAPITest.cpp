#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNMenuAPI.h"
#include "NetworkService/Helpers/WNPlist.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Menu/MenuTestSupport.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

namespace {

using menutest::Recorder;
using menutest::ScriptedHost;

constexpr const char* kThreeDataChannels =
    R"([{"name":"英超","index":0,"resourceType":1,"level":1,"isNew":false,"isHot":true,"resourceId":100001},
        {"name":"西甲","index":1,"resourceType":1,"level":1,"isNew":true,"isHot":false,"resourceId":"100002"},
        {"name":"中超","index":2,"resourceType":1,"level":1,"isNew":false,"isHot":false,"resourceId":100003}])";

// The cache file as python's plistlib reads it, written back as JSON.
nlohmann::json readWithPlistlib(const std::string& cacheName) {
    std::string output;
    std::string command =
        "python3 -c 'import json,plistlib,sys; print(json.dumps(plistlib.load(open(sys.argv[1],\"rb\"))))' '" +
        WNPlist::fileLocation(cacheName).string() + "'";
    if (testsupport::runCommand(command, &output) != 0) return "unreadable";
    return nlohmann::json::parse(output);
}

std::vector<std::string> names(WNMenuAPI& api) {
    std::vector<std::string> result;
    for (const auto& menu : api.menus()) result.push_back(menu.name);
    return result;
}

class WNMenuAPITest : public testing::Test {
protected:
    void SetUp() override {
        apptest::resetAppState();
        for (const char* name : {WNMenuAPI::kNewsCacheName, WNMenuAPI::kDataCacheName})
            std::filesystem::remove(WNPlist::fileLocation(name));
    }
    void TearDown() override { apptest::resetAppState(); }

    std::shared_ptr<WNMenuAPI> api(unsigned type) {
        auto request = WNRequest::createRequestWithDelegate<WNMenuAPI>(recorder);
        request->requestType = type;
        return request;
    }
    // Starts (or refreshes) and waits for one more outcome.
    void run(WNMenuAPI& request, bool refresh = false) {
        int before = recorder->calls();
        refresh ? request.refresh() : request.start();
        ASSERT_TRUE(menutest::waitForCalls(*recorder, before + 1));
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// The demo service's menus land in their own caches, which python reads as
// the rows the server sent; the two caches never overwrite each other.
TEST_F(WNMenuAPITest, DemoMenusAreCachedAsPropertyListsPythonReads) {
    appstest::DemoServiceProcess service;
    ASSERT_TRUE(service.started());
    net::ServiceHosts::shared().setBase(service.baseUrl());
    for (unsigned type : {WNMenuAPI::kNewsMenu, WNMenuAPI::kDataMenu}) {
        auto request = api(type);
        run(*request);
        ASSERT_EQ(recorder->failures, 0);
        auto fixture = nlohmann::json::parse(
            testsupport::readFile(testsupport::sourceDir() / "testdata/demo-service/static" /
                                  (type == WNMenuAPI::kNewsMenu ? "menus-3018.json" : "menus-100006018.json")));
        EXPECT_EQ(readWithPlistlib(request->cacheName()), fixture["data"]["items"]);
        EXPECT_EQ(request->menus().size(), fixture["data"]["items"].size());
    }
    EXPECT_NE(readWithPlistlib("MENU_NEWS"), readWithPlistlib("MENU_DATA"));
    EXPECT_EQ(api(WNMenuAPI::kNewsMenu)->storedMenu()->front().name, "推荐");
    EXPECT_EQ(api(WNMenuAPI::kDataMenu)->storedMenu()->front().name, "英超");
    net::ServiceHosts::shared().reload();
}

TEST_F(WNMenuAPITest, FailedRefreshShowsTheCachedChannels) {
    ScriptedHost host;
    host.answer({ScriptedHost::items(kThreeDataChannels), ScriptedHost::failure()});
    auto request = api(WNMenuAPI::kDataMenu);
    run(*request);
    ASSERT_EQ(recorder->successes, 1);
    auto fresh = request->menus();
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[1].resourceId, 100002) << "numbers sent as text are read leniently";
    EXPECT_TRUE(fresh[1].isNew);
    EXPECT_TRUE(fresh[0].isHot);
    EXPECT_NE(host.requests().at(0).target.find("/sms/ipad/v1/menus/100006018?caller=1014"), std::string::npos);

    run(*request, /*refresh=*/true);
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(names(*request), (std::vector<std::string>{"英超", "西甲", "中超"}));
    EXPECT_EQ(request->menus()[1].resourceId, 100002);

    // The news tab has no cache yet: its failure shows no channels.
    auto news = api(WNMenuAPI::kNewsMenu);
    run(*news);
    EXPECT_TRUE(news->menus().empty());
    EXPECT_FALSE(std::filesystem::exists(WNPlist::fileLocation("MENU_NEWS")));
}

// A list that cannot be stored (a row holding null) still reaches the page,
// while the cache keeps the previous list instead of being left empty.
TEST_F(WNMenuAPITest, UnstorableListKeepsThePreviousCache) {
    ScriptedHost host;
    host.answer({ScriptedHost::items(kThreeDataChannels),
                 ScriptedHost::items(R"([{"name":"德甲","resourceId":100009,"isHot":null}])")});
    auto request = api(WNMenuAPI::kDataMenu);
    run(*request);
    auto before = readWithPlistlib("MENU_DATA");
    ASSERT_EQ(before.size(), 3u);

    run(*request, /*refresh=*/true);
    EXPECT_EQ(recorder->successes, 2);
    EXPECT_EQ(names(*request), std::vector<std::string>{"德甲"});
    EXPECT_EQ(readWithPlistlib("MENU_DATA"), before);
    EXPECT_EQ(request->storedMenu()->size(), 3u);
}

TEST_F(WNMenuAPITest, EmptyListKeepsCacheAndLeavesTheRowsEmptyAfterRefresh) {
    ScriptedHost host;
    host.answer({ScriptedHost::items(kThreeDataChannels), ScriptedHost::items("[]")});
    auto request = api(WNMenuAPI::kDataMenu);
    run(*request);
    run(*request, /*refresh=*/true);
    EXPECT_EQ(recorder->successes, 2);
    EXPECT_TRUE(request->menus().empty());
    EXPECT_EQ(readWithPlistlib("MENU_DATA").size(), 3u);
}

TEST_F(WNMenuAPITest, CacheThatIsNotAListOfChannelsGivesNone) {
    auto request = api(WNMenuAPI::kNewsMenu);
    EXPECT_FALSE(request->storedMenu()) << "missing file";
    const std::pair<foundation::PropertyList, const char*> cases[] = {
        {foundation::PropertyList::Dictionary{{"name", "推荐"}}, "a dictionary"},
        {foundation::PropertyList::Array{}, "an empty list"},
        {foundation::PropertyList::Array{"推荐", 3}, "a list without dictionaries"},
    };
    for (const auto& [content, what] : cases) {
        ASSERT_TRUE(WNPlist::saveToPlist("MENU_NEWS", content));
        EXPECT_FALSE(request->storedMenu()) << what;
    }
    testsupport::writeFile(WNPlist::fileLocation("MENU_NEWS"), "<plist><array><dict><key>name");
    EXPECT_FALSE(request->storedMenu()) << "a truncated file";
    EXPECT_FALSE(WNPlist::getPlistDictionaryWithName("MENU_NEWS"));
    ASSERT_TRUE(WNPlist::clearPlist("MENU_NEWS"));
    EXPECT_EQ(WNPlist::getPlistArrayWithName("MENU_NEWS"), foundation::PropertyList::Array{});
}

}  // namespace
