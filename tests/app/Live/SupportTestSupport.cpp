#include "tests/app/Live/SupportTestSupport.h"

#include <sstream>

#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "analytics/KJAnalyticsEvent.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/net/ServiceHosts.h"
#include "tests/support/TestSupport.h"

namespace supporttest {

void EventRecorder::submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) {
    identifiers.push_back(event->identifier);
}

nlohmann::json supportEpisode(int64_t id, int liveStatus, bool isVs) {
    nlohmann::json episode = livetest::episode(id, "20261214", "2000", liveStatus);
    episode["matchId"] = std::to_string(id);
    episode["isVs"] = isVs;
    episode["matchName"] = "主队VS客队";
    return episode;
}

std::shared_ptr<UserInfo> signIn(const std::string& userId) {
    auto user = livetest::context().insertNew<UserInfo>(UserInfo::kEntityName);
    user->setValue("userId", userId);
    user->setValue("loginState", true);
    UserManager::sharedInstance().setUserInfo(user);
    return user;
}

void signOut() { UserManager::sharedInstance().setUserInfo(nullptr); }

void DemoServiceTest::SetUp() {
    LiveStoreTest::SetUp();
    signOut();
    ASSERT_TRUE(service.started());
    net::ServiceHosts::shared().setBase(service.baseUrl());
}

void DemoServiceTest::TearDown() {
    signOut();
    net::ServiceHosts::shared().reload();
    LiveStoreTest::TearDown();
}

nlohmann::json DemoServiceTest::loggedRequests() const {
    std::string output;
    auto script = testsupport::sourceDir() / "tests/app/Live/logged_queries.py";
    EXPECT_EQ(
        testsupport::runCommand("python3 '" + script.string() + "' '" + service.requestLog().string() + "'", &output),
        0);
    nlohmann::json lines = nlohmann::json::array();
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

nlohmann::json DemoServiceTest::loggedRequestsTo(const std::string& path) const {
    nlohmann::json matching = nlohmann::json::array();
    for (const auto& line : loggedRequests())
        if (line[0] == path) matching.push_back(line);
    return matching;
}

size_t DemoServiceTest::loggedCount(const std::string& path) const {
    std::string log = testsupport::readFile(service.requestLog());
    std::string key = "\"path\":" + nlohmann::json(path).dump();
    size_t count = 0;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) ++count;
    return count;
}

}  // namespace supporttest
