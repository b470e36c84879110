#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Chat/Core/WNChatServiceDelegate.h"
#include "Classes/Chat/Core/WNLikeServiceDelegate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace chattest {

// One of the Python peers in this folder, run as a child process: its port
// and the JSON lines it printed about what it received.
class PythonPeer {
public:
    // script: a file name of this folder; port 0 lets the peer pick one.
    PythonPeer(const std::string& script, const std::string& scenario, int port = 0);
    ~PythonPeer();
    int port() const { return port_; }
    std::vector<nlohmann::json> events() const;
    // Runs the main loop until an event passes the test (real time, bounded).
    std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& test, double seconds = 10);
    std::vector<nlohmann::json> packets(int command) const;
    void stop();

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    int port_ = 0;
};

// Records what a chat service reports.
struct ChatEvents : WNChatServiceDelegate {
    void chatServiceConnectSuccess(WNChatService&) override { ++joined; }
    void chatServiceConnectError(WNChatService&, const net::Error& error) override { joinErrors.push_back(error); }
    void chatServiceLostConnection(WNChatService&, const std::optional<net::Error>& error) override {
        lost.push_back(error);
    }
    void chatServiceWillReconnect(WNChatService&, double seconds) override { reconnectDelays.push_back(seconds); }
    void chatServiceSendMessageSuccess(WNChatService&, const std::shared_ptr<WNChatMessage>& message) override {
        sent.push_back(message);
    }
    void chatServiceSendMessageError(WNChatService&, const net::Error& error) override { sendErrors.push_back(error); }
    void chatServiceReceiveMessage(WNChatService&, const std::shared_ptr<WNChatMessage>& message) override {
        received.push_back(message);
    }
    void chatServiceLoading(WNChatService&) override { ++loading; }

    int joined = 0;
    int loading = 0;
    std::vector<net::Error> joinErrors;
    std::vector<std::optional<net::Error>> lost;
    std::vector<double> reconnectDelays;
    std::vector<std::shared_ptr<WNChatMessage>> sent;
    std::vector<net::Error> sendErrors;
    std::vector<std::shared_ptr<WNChatMessage>> received;
};

// Records what a support websocket reports.
struct LikeEvents : WNLikeServiceDelegate {
    void likeServiceDidConnected(WNLikeService&) override { ++opened; }
    void likeServiceLikesInfoChanged(WNLikeService&, const CampLikes& likes,
                                     const std::shared_ptr<UserInfo>& user) override {
        campLikes.push_back(likes);
        likers.push_back(user);
    }
    void likeServiceOnlineUsersChanged(WNLikeService&, const std::vector<std::shared_ptr<UserInfo>>& users,
                                       int64_t total) override {
        online.push_back(users);
        totals.push_back(total);
    }
    int opened = 0;
    std::vector<CampLikes> campLikes;
    std::vector<std::shared_ptr<UserInfo>> likers;
    std::vector<std::vector<std::shared_ptr<UserInfo>>> online;
    std::vector<int64_t> totals;
};

}  // namespace chattest
