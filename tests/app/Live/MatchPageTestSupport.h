#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/Live/LiveTestSupport.h"
#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/LoopbackHttpServer.h"

class Match;
class WNMatchDetailViewController;
namespace apptest {
class TestAppState;
}
namespace ui {
class View;
class Window;
}  // namespace ui

namespace livetest {

// Every service host on one loopback server: the episodes the test put
// there, a chat history answer, and the service's error for anything else.
class MatchHost {
public:
    MatchHost();
    ~MatchHost();
    void serveEpisode(const nlohmann::json& episode);
    void answerChatHistory(const nlohmann::json& reply);
    // Any other path (without its query) answered with this reply.
    void answer(const std::string& path, const nlohmann::json& reply);
    // The targets asked so far that start with the path.
    std::vector<std::string> targets(const std::string& path) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> episodes_;
    std::map<std::string, std::string> answers_;
    std::string chatHistory_;
    std::unique_ptr<nettest::LoopbackHttpServer> server_;
};

// The store test with every service host on a demo service of its own.
class DemoServiceStoreTest : public LiveStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    appstest::DemoServiceProcess service;
};

// A match page in a window against a MatchHost, with the application's
// delegate (so the process's first player is known).
class MatchPageTest : public LiveStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts the page in the window; it appears and makes its player.
    void open(bool separatePage = false, const std::string& matchId = "");
    // Imports the episode, serves it and shows it, and waits for the detail answer.
    std::shared_ptr<Match> show(const nlohmann::json& episode);
    bool detailAnswered();
    // The frame of the view in the page's coordinates.
    static bool isShown(const std::shared_ptr<ui::View>& view);

    MatchHost host;
    std::shared_ptr<apptest::TestAppState> application;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WNMatchDetailViewController> page;
};

// Path and parameters of every request the service logged, as
// [path, {parameter: value}], the query read by Python's parse_qs; a
// request with a form body has its fields as a third item.
nlohmann::json loggedRequests(const appstest::DemoServiceProcess& service);

// Episodes in the service's layout (programId from "id").
nlohmann::json liveEpisode(int64_t id, const std::string& liveId, bool isLive = true);
nlohmann::json endedEpisode(int64_t id, const std::string& vid, const std::string& recordedId);

}  // namespace livetest
