#pragma once
#include <memory>
#include <string>

#include "NetworkService/API/WNRequest.h"

class WNChatHistory;

// The recent history of a chat room from the chat-history host, with the
// room's opening window. An answer that passes the envelope check always
// reaches requestCallbackSuccess; history keeps its last good value when the
// answer holds none for the same room.
class WNChatHistoryRequest : public WNRequest {
public:
    std::string baseUrl() const override;
    std::string requestUrl() const override { return "/chat/history"; }
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

    const std::string& chatRoomId() const { return chatRoomId_; }
    // Another room forgets the last room's history, so an answer without a
    // result for the new room never passes the old room off as its own.
    void setChatRoomId(const std::string& chatRoomId);
    const std::shared_ptr<WNChatHistory>& history() const { return history_; }

private:
    std::string chatRoomId_;
    std::shared_ptr<WNChatHistory> history_;
};
