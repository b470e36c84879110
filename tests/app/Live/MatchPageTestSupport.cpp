#include "tests/app/Live/MatchPageTestSupport.h"

#include <sstream>

#include "Classes/Live/WNMatchDetailViewController.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "platform/net/HttpTask.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Window.h"
#include "tests/app/TestAppState.h"
#include "tests/support/TestSupport.h"

namespace livetest {

using nettest::LoopbackHttpServer;

MatchHost::MatchHost() {
    server_ = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        std::lock_guard lock(mutex_);
        std::string path = request.target.substr(0, request.target.find('?'));
        if (auto episode = episodes_.find(path); episode != episodes_.end())
            return LoopbackHttpServer::Reply{200, "application/json", episode->second};
        if (auto answer = answers_.find(path); answer != answers_.end())
            return LoopbackHttpServer::Reply{200, "application/json", answer->second};
        if (path == "/chat/history" && !chatHistory_.empty())
            return LoopbackHttpServer::Reply{200, "application/json", chatHistory_};
        return LoopbackHttpServer::Reply{200, "application/json", R"({"code":404,"msg":"no such interface"})"};
    });
    net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(server_->port()));
}

MatchHost::~MatchHost() {
    server_.reset();
    net::ServiceHosts::shared().reload();
}

void MatchHost::serveEpisode(const nlohmann::json& episode) {
    nlohmann::json reply{{"code", 200}, {"data", episode}, {"timestamp", 1}};
    std::lock_guard lock(mutex_);
    episodes_["/sms/ipad/v1/episodes/" + std::to_string(episode["id"].get<int64_t>())] = reply.dump();
}

void MatchHost::answerChatHistory(const nlohmann::json& reply) {
    std::lock_guard lock(mutex_);
    chatHistory_ = reply.dump();
}

void MatchHost::answer(const std::string& path, const nlohmann::json& reply) {
    std::lock_guard lock(mutex_);
    answers_[path] = reply.dump();
}

std::vector<std::string> MatchHost::targets(const std::string& path) const {
    std::vector<std::string> found;
    for (auto& request : server_->requests())
        if (request.target.rfind(path, 0) == 0) found.push_back(request.target);
    return found;
}

nlohmann::json loggedRequests(const appstest::DemoServiceProcess& service) {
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

void DemoServiceStoreTest::SetUp() {
    LiveStoreTest::SetUp();
    ASSERT_TRUE(service.started());
    net::ServiceHosts::shared().setBase(service.baseUrl());
}

void DemoServiceStoreTest::TearDown() {
    net::ServiceHosts::shared().reload();
    LiveStoreTest::TearDown();
}

void MatchPageTest::SetUp() {
    LiveStoreTest::SetUp();
    application = std::make_shared<apptest::TestAppState>();
    WNAppState::setShared(application);
    window = std::make_shared<ui::Window>();
}

void MatchPageTest::TearDown() {
    window.reset();
    page.reset();
    LiveStoreTest::TearDown();
}

void MatchPageTest::open(bool separatePage, const std::string& matchId) {
    page = std::make_shared<WNMatchDetailViewController>();
    page->isSeparatePage = separatePage;
    if (!matchId.empty()) page->matchId = matchId;
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
}

bool MatchPageTest::detailAnswered() {
    auto& task = page->matchAPI()->task;
    return task && task->isFinished();
}

std::shared_ptr<Match> MatchPageTest::show(const nlohmann::json& episode) {
    host.serveEpisode(episode);
    auto match = importMatch(episode);
    page->currentPlayerId.reset();
    page->setMatch(match);
    EXPECT_TRUE(runUntil([&] { return detailAnswered(); }));
    window->layoutIfNeeded();
    return match;
}

bool MatchPageTest::isShown(const std::shared_ptr<ui::View>& view) {
    for (auto* at = view.get(); at; at = at->superview())
        if (at->isHidden() || at->alpha() == 0) return false;
    return true;
}

nlohmann::json liveEpisode(int64_t id, const std::string& liveId, bool isLive) {
    auto result = episode(id, "20260101", "2000", 1);
    result["isLive"] = isLive;
    result["matchName"] = "主队VS客队";
    result["lives"] = {{{"liveId", liveId}, {"liveStatus", 1}, {"name", "主线路"}},
                       {{"liveId", liveId + "-2"}, {"liveStatus", 1}, {"name", "备用"}}};
    return result;
}

nlohmann::json endedEpisode(int64_t id, const std::string& vid, const std::string& recordedId) {
    auto result = episode(id, "20260101", "2000", 2);
    result["matchName"] = "主队VS客队";
    result["vid"] = vid;
    result["recordedId"] = recordedId;
    result["isHighlights"] = vid.empty() ? 0 : 1;
    result["isRecorded"] = recordedId.empty() ? 0 : 1;
    return result;
}

}  // namespace livetest
