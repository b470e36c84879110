#include "apps/wnapp/ChatRoomReport.h"

#include <iostream>

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatContentView.h"
#include "Classes/Chat/WNChatScoreView.h"
#include "Classes/Chat/WNChatViewController.h"
#include "Classes/Chat/WNLikeControl.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewDump.h"

// The list keeps a bounded number of rows, so the report counts what it has
// seen by the last line it printed rather than by position.
void ChatRoomReport::print(WNChatViewController& chat) {
    if (!chat.isConnected()) return;
    const auto& rows = chat.contentView()->messageList();
    const size_t count = rows ? rows->size() : 0;
    if (!joinShown_ && chat.isJoined()) {
        joinShown_ = true;
        historyLines_ = linesSeen_ = count;
        std::cout << "chat: joined room " << chat.chatService()->chatRoomId() << " on "
                  << chat.chatService()->serverHost() << ":" << chat.chatService()->serverPort() << " (session "
                  << chat.chatService()->sessionId() << ", " << historyLines_ << " lines of history)" << std::endl;
    }
    for (; joinShown_ && linesSeen_ < count; ++linesSeen_) {
        if (linesSeen_ - historyLines_ >= kLinesShown) continue;
        const auto& line = *(*rows)[linesSeen_];
        std::string name = line.user ? line.user->text("nickName").value_or("") : std::string();
        std::cout << "chat: pushed " << name << ": " << line.message << std::endl;
    }
    if (joinShown_ && chat.onlineCount() != onlineShown_) {
        onlineShown_ = chat.onlineCount();
        std::cout << "chat: " << onlineShown_ << " online" << std::endl;
    }
}

bool ChatRoomReport::paneShowsRoom(WNChatViewController& chat) {
    const auto& rows = chat.contentView()->messageList();
    return chat.isJoined() && rows && !rows->empty() && chat.shouldShowBubble() && chat.view()->window() &&
           !chat.scoreView()->isHidden() && !chat.likeControl()->isHidden() && !chat.loginView();
}

bool ChatRoomReport::supportAndRead(WNMatchDetailViewController& page) {
    auto& chat = *page.chatViewController();
    auto& control = *chat.likeControl();
    switch (supportPhase_) {
        case 0:
            if (!page.isTranslated()) {
                std::cout << "chat: tapping the chat button" << std::endl;
                page.translationButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
            }
            if (!paneShowsRoom(chat)) return false;
            control.longPressAction();
            control.switchTeam(true);
            for (int i = 0; i < kLikesTapped; ++i) control.clickAction();
            std::cout << "chat: chose the left team and liked it " << kLikesTapped << " times" << std::endl;
            supportPhase_ = 1;
            return false;
        case 1:
            // The batch leaves at the next 5 s tick; the timer ends after it.
            if (chat.isLikeTimerRunning()) return false;
            supportPhase_ = 2;
            return false;
        default: return ++pollsAfterSend_ >= 5;
    }
}

void ChatRoomReport::printPane(WNChatViewController& chat) {
    std::cout << "chat pane:" << std::endl << ui::ViewDump::dump(*chat.view()) << std::flush;
    const auto& rows = *chat.contentView()->messageList();
    const ui::View& view = *chat.view();
    const ui::Rect frame = view.convertRectTo(view.bounds(), nullptr);
    std::cout << "chat: the pane at " << frame.minX() << "," << frame.minY() << "," << frame.width() << ","
              << frame.height() << " shows " << rows.size() << " lines, the last \"" << rows.back()->message
              << "\"; score header " << chat.scoreView()->leftScoreLabel()->text() << " : "
              << chat.scoreView()->rightScoreLabel()->text() << "; support control "
              << (chat.likeControl()->isHidden() ? "hidden" : "shown") << std::endl;
}
