// Replies of the chat-history host come from the network: a room's history
// (server, room window, pinned post, lines), the answer to a posted line,
// the quick phrases, and the user lists the rooms show. Any bytes must give
// records (or none) that the chat pane can read, without crashing or reading
// out of bounds. The first byte picks the request, the rest is the reply.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "Classes/Chat/API/WNChatHistoryRequest.h"
#include "Classes/Chat/API/WNChatMessageRequest.h"
#include "Classes/Chat/API/WNPhraseRequest.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatPostInfo.h"
#include "Classes/Chat/Model/WNChatRoomInfo.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"
#include "Classes/Chat/Model/WNChatUsers.h"
#include "tests/fuzz/app/ModelReplies.h"

using fuzzsupport::ModelReplies;
using fuzzsupport::Read;

namespace {

void readLine(const WNChatMessage& line) { Read(line.message, line.addtime, line.color, line.user); }

void readHistory(const nlohmann::json& reply) {
    auto request = WNRequest::createRequestWithDelegate<WNChatHistoryRequest>(nullptr);
    request->setChatRoomId("7002");
    ModelReplies::deliver(*request, reply);
    const auto& history = request->history();
    if (!history) return;
    if (history->roomInfo) Read(history->roomInfo->isValidChatRoom());
    if (history->server) Read(history->server->server, history->server->token);
    if (history->post) Read(history->post->message, history->post->addtime);
    for (const auto& line : history->list) readLine(*line);
}

void readPostedLine(const nlohmann::json& reply) {
    auto request = WNRequest::createRequestWithDelegate<WNChatMessageRequest>(nullptr);
    request->chatRoomId = "7002";
    ModelReplies::deliver(*request, reply);
    if (request->message) readLine(*request->message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = ModelReplies::pick("chat", data, size);
    if (!input) return 0;
    const nlohmann::json& reply = input->reply;
    switch (input->choice % 4) {
        case 0: readHistory(reply); break;
        case 1: readPostedLine(reply); break;
        case 2: {
            auto phrases = WNRequest::createRequestWithDelegate<WNPhraseRequest>(nullptr);
            phrases->gameId = "9001";
            ModelReplies::deliver(*phrases, reply);
            break;
        }
        default: Read(WNChatUsers::importUsers(reply)); break;
    }
    ModelReplies::settle();
    return 0;
}
