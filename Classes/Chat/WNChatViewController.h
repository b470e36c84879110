#pragma once
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

class Match;
class WNChatHistory;

// The chat pane of a match page. For now it keeps what the match page hands
// it and whether its room is open; the messages, the input bar and the chat
// and support connections come with the chat room.
class WNChatViewController : public ui::ViewController {
public:
    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Match>& match() const { return match_; }
    void setHistory(std::shared_ptr<WNChatHistory> history) { history_ = std::move(history); }
    const std::shared_ptr<WNChatHistory>& history() const { return history_; }

    // Closes any open connection, then opens the room.
    void createChatRoom() { isConnected_ = true; }
    void destroyChatRoom() { isConnected_ = false; }
    void reconnectChatRoom() { isConnected_ = true; }
    void disconnectChatRoom() { isConnected_ = false; }
    void addNotification() { isObserving_ = true; }
    void removeNotification() { isObserving_ = false; }
    void clearAllDada() {}
    void hideKeyboard() {}
    // Its input is being typed in.
    bool isKeyboardActive() const { return false; }
    void checkLoginState() {}
    // Goes to the room once its connection exists.
    void sendChatMessage(const std::string& text) {}

    bool isConnected() const { return isConnected_; }
    bool isObserving() const { return isObserving_; }

private:
    std::shared_ptr<Match> match_;
    std::shared_ptr<WNChatHistory> history_;
    bool isConnected_ = false;
    bool isObserving_ = false;
};
