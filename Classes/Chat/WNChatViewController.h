#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Chat/Core/WNChatServiceDelegate.h"
#include "Classes/Chat/Core/WNLikeServiceDelegate.h"
#include "platform/ui/ViewController.h"

class Match;
class WNChatHistory;
class WNChatService;
class WNLikeService;

// The chat pane of a match page. For now it opens the room the match page
// hands it (the chat connection and the support websocket) and keeps what
// the room says; the message list, the input bar and the support views come
// with the pane itself.
class WNChatViewController : public ui::ViewController,
                             public WNChatServiceDelegate,
                             public WNLikeServiceDelegate {
public:
    static constexpr const char* kSocketPath = "api/chartroom/websocket";
    // Lines kept for the page: the newest, at most this many.
    static constexpr size_t kMaxLines = 200;

    WNChatViewController();
    ~WNChatViewController() override;

    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Match>& match() const { return match_; }
    void setHistory(std::shared_ptr<WNChatHistory> history);
    const std::shared_ptr<WNChatHistory>& history() const { return history_; }

    // Closes any open connection, then opens the room.
    void createChatRoom();
    void destroyChatRoom();
    void reconnectChatRoom();
    void disconnectChatRoom();
    void addNotification() { isObserving_ = true; }
    void removeNotification() { isObserving_ = false; }
    void clearAllDada() {}
    void hideKeyboard() {}
    // Its input is being typed in.
    bool isKeyboardActive() const { return false; }
    void checkLoginState() {}
    void sendChatMessage(const std::string& text);

    bool isConnected() const { return isConnected_; }
    bool isObserving() const { return isObserving_; }
    bool isJoined() const { return isJoined_; }
    // "nickname: text" of the history and of every pushed line, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }
    int64_t onlineCount() const { return onlineCount_; }
    const CampLikes& campLikes() const { return campLikes_; }
    const std::shared_ptr<WNChatService>& chatService();
    const std::shared_ptr<WNLikeService>& likeService();

    // WNChatServiceDelegate
    void chatServiceConnectSuccess(WNChatService& service) override { isJoined_ = true; }
    void chatServiceLostConnection(WNChatService& service, const std::optional<net::Error>& error) override;
    void chatServiceReceiveMessage(WNChatService& service, const std::shared_ptr<WNChatMessage>& message) override;
    // WNLikeServiceDelegate
    void likeServiceLikesInfoChanged(WNLikeService& service, const CampLikes& campLikes,
                                     const std::shared_ptr<UserInfo>& user) override;
    void likeServiceOnlineUsersChanged(WNLikeService& service, const std::vector<std::shared_ptr<UserInfo>>& users,
                                       int64_t totalCount) override;

private:
    void openLikeService();
    void keepLine(const WNChatMessage& message);

    std::shared_ptr<Match> match_;
    std::shared_ptr<WNChatHistory> history_;
    std::shared_ptr<WNChatService> chatService_;
    std::shared_ptr<WNLikeService> likeService_;
    std::vector<std::string> lines_;
    CampLikes campLikes_;
    int64_t onlineCount_ = 0;
    bool isConnected_ = false;
    bool isObserving_ = false;
    bool isJoined_ = false;
};
