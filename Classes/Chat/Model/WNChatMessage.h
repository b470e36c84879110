#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class UserInfo;

// One chat line: pushed by the chat server, sent back by the message
// interface, or made locally for the line the user has just sent. Its author
// is always a UserInfo row, so the same account is the same object.
class WNChatMessage {
public:
    // Where a line the user typed stands; lines from others are Received.
    enum class SendState { Received, Sending, Sent, NotSent };

    // Null for anything but an object. A "user" object is imported (public
    // fields only) and its row becomes the author.
    static std::shared_ptr<WNChatMessage> fromJSON(const nlohmann::json& object);
    // The current user's line, not sent yet.
    static std::shared_ptr<WNChatMessage> messageWithContent(const std::string& text);

    // Imports the record and makes its row the author (none for a record
    // without an account id).
    void setUser(const nlohmann::json& record);
    // Measures the portrait and landscape row heights.
    void updateCellHeight();

    std::string forhost;
    std::string addtime;
    std::string message;
    std::shared_ptr<UserInfo> user;
    std::string color;
    std::string font;
    std::string position;
    std::string from;
    std::string isNeedShowTime;

    // Row heights in points, in the portrait and the landscape list, as
    // updateCellHeight last measured them.
    double cellHeight() const { return cellHeight_; }
    double landCellHeight() const { return landCellHeight_; }
    SendState sendState() const { return sendState_; }
    void setSendState(SendState state) { sendState_ = state; }

private:
    double cellHeight_ = 0;
    double landCellHeight_ = 0;
    SendState sendState_ = SendState::Received;
};
