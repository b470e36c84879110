#include "apps/wnapp/ChatRoomReport.h"

#include <iostream>

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/WNChatViewController.h"

void ChatRoomReport::print(WNChatViewController& chat) {
    if (!chat.isConnected()) return;
    const auto& lines = chat.lines();
    if (!joinShown_ && chat.isJoined()) {
        joinShown_ = true;
        historyLines_ = linesSeen_ = lines.size();
        std::cout << "chat: joined room " << chat.chatService()->chatRoomId() << " on "
                  << chat.chatService()->serverHost() << ":" << chat.chatService()->serverPort() << " (session "
                  << chat.chatService()->sessionId() << ", " << historyLines_ << " lines of history)" << std::endl;
    }
    for (; joinShown_ && linesSeen_ < lines.size(); ++linesSeen_)
        if (linesSeen_ - historyLines_ < kLinesShown) std::cout << "chat: pushed " << lines[linesSeen_] << std::endl;
    if (joinShown_ && chat.onlineCount() != onlineShown_) {
        onlineShown_ = chat.onlineCount();
        std::cout << "chat: " << onlineShown_ << " online" << std::endl;
    }
}
