#pragma once
#include <cstdint>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

class ChatRooms;

// The chat HTTP interfaces: "/chat/history" (the room's lines, its chat
// server's address and token, and an opening window around now),
// "/chat/message" (posts a line to the room's members; the vtkey of a join
// on the chat server is required) and the quick phrases
// "/api/chartroom/v1/shortcut/list".
class ChatHistoryHandler : public HttpHandler {
public:
    static constexpr size_t kMaxLineBytes = 512;

    ChatHistoryHandler(ChatRooms& rooms, uint16_t chatTcpPort) : rooms_(rooms), chatTcpPort_(chatTcpPort) {}
    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    DemoResponse history(const DemoRequest& request) const;
    DemoResponse message(const DemoRequest& request);

    ChatRooms& rooms_;
    uint16_t chatTcpPort_;
};

}  // namespace demo
