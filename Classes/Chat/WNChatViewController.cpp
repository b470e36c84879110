#include "Classes/Chat/WNChatViewController.h"

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Core/WNLikeService.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/net/ServiceHosts.h"

WNChatViewController::WNChatViewController() = default;

WNChatViewController::~WNChatViewController() {
    if (chatService_) chatService_->disconnect();
    if (likeService_) likeService_->disconnect();
}

const std::shared_ptr<WNChatService>& WNChatViewController::chatService() {
    if (!chatService_) {
        chatService_ = std::make_shared<WNChatService>();
        chatService_->delegate =
            std::shared_ptr<WNChatServiceDelegate>(std::static_pointer_cast<WNChatViewController>(shared_from_this()), this);
    }
    return chatService_;
}

const std::shared_ptr<WNLikeService>& WNChatViewController::likeService() {
    if (!likeService_) {
        likeService_ = std::make_shared<WNLikeService>();
        likeService_->delegate =
            std::shared_ptr<WNLikeServiceDelegate>(std::static_pointer_cast<WNChatViewController>(shared_from_this()), this);
    }
    return likeService_;
}

void WNChatViewController::setHistory(std::shared_ptr<WNChatHistory> history) {
    history_ = std::move(history);
    lines_.clear();
    if (!history_) return;
    for (const auto& line : history_->list) keepLine(*line);
}

void WNChatViewController::createChatRoom() {
    destroyChatRoom();
    isConnected_ = true;
    if (history_) chatService()->setServerInfo(history_->server);
    if (match_) chatService()->joinChatWithRoomId(match_->stringValue("chatRoomId"));
    openLikeService();
}

void WNChatViewController::openLikeService() {
    if (!match_ || match_->stringValue("chatRoomId").empty()) return;
    auto& service = *likeService();
    std::string roomId = match_->stringValue("chatRoomId");
    const auto& user = UserManager::sharedInstance().userInfo();
    auto lives = match_->liveInfos();
    service.host = net::ServiceHosts::shared().get(net::ServiceHost::SupportWebSocket);
    service.path = kSocketPath;
    service.params = {{"session_type", "ROOM"}, {"session_id", roomId}};
    service.roomId = roomId;
    service.userId = user ? user->userId().value_or("") : std::string();
    service.liveId = lives.empty() ? std::string() : lives.front()->liveId();
    service.matchId = match_->hasProgramId() ? std::to_string(match_->programId()) : std::string();
    service.reconnect();
}

void WNChatViewController::destroyChatRoom() {
    isConnected_ = false;
    isJoined_ = false;
    if (chatService_) chatService_->disconnect();
    if (likeService_) likeService_->disconnect();
}

void WNChatViewController::reconnectChatRoom() {
    isConnected_ = true;
    if (chatService_) chatService_->reconnect();
    if (likeService_) likeService_->reconnect();
}

void WNChatViewController::disconnectChatRoom() {
    isConnected_ = false;
    if (chatService_) chatService_->disconnect();
    if (likeService_) likeService_->disconnect();
}

void WNChatViewController::sendChatMessage(const std::string& text) {
    if (chatService_) chatService_->sendMessage(text);
    if (likeService_) likeService_->sendMessage(text);
}

void WNChatViewController::chatServiceLostConnection(WNChatService&, const std::optional<net::Error>&) {
    isJoined_ = false;
}

void WNChatViewController::chatServiceReceiveMessage(WNChatService&, const std::shared_ptr<WNChatMessage>& message) {
    keepLine(*message);
}

void WNChatViewController::keepLine(const WNChatMessage& message) {
    std::string name = message.user ? message.user->text("nickName").value_or("") : std::string();
    lines_.push_back(name + ": " + message.message);
    if (lines_.size() > kMaxLines) lines_.erase(lines_.begin());
}

void WNChatViewController::likeServiceLikesInfoChanged(WNLikeService&, const CampLikes& campLikes,
                                                       const std::shared_ptr<UserInfo>&) {
    campLikes_ = campLikes;
}

void WNChatViewController::likeServiceOnlineUsersChanged(WNLikeService&, const std::vector<std::shared_ptr<UserInfo>>&,
                                                         int64_t totalCount) {
    onlineCount_ = totalCount;
}
