#include "apps/demo-service/ChatHistoryHandler.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "apps/demo-service/ChatRooms.h"
#include "apps/demo-service/DemoService.h"

namespace demo {

namespace {

DemoResponse json(const nlohmann::json& body) {
    return DemoResponse{200, "application/json; charset=utf-8",
                        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

DemoResponse refusal(int code, const std::string& text) {
    return json({{"code", code}, {"data", {{"errorMessage", text}}}});
}

}  // namespace

std::optional<DemoResponse> ChatHistoryHandler::handle(const DemoRequest& request) {
    if (request.path == "/chat/history") return history(request);
    if (request.path == "/chat/message") return message(request);
    if (request.path == "/api/chartroom/v1/shortcut/list") return json({{"code", 2000}, {"data", rooms_.phrases()}});
    return std::nullopt;
}

DemoResponse ChatHistoryHandler::history(const DemoRequest& request) const {
    std::string roomId = request.queryValue("roomId").value_or("");
    if (!rooms_.hasRoom(roomId)) return DemoService::errorEnvelope(404, "no such chat room: " + roomId);
    // Open from an hour ago until a day from now, whenever the demo runs.
    auto now = static_cast<long long>(std::time(nullptr));
    nlohmann::json post = rooms_.post();
    post["roomId"] = roomId;
    nlohmann::json result = {
        {"server", {{"server", "127.0.0.1:" + std::to_string(chatTcpPort_)}, {"token", rooms_.token(roomId)}}},
        {"roomInfo",
         {{"roomId", roomId},
          {"islive", "1"},
          {"startTime", std::to_string(now - 3600)},
          {"endTime", std::to_string(now + 86400)}}},
        {"post", post},
        {"list", rooms_.history()},
    };
    return json({{"code", 200}, {"data", {{"status", 1}, {"result", result}}}, {"timestamp", std::to_string(now)}});
}

DemoResponse ChatHistoryHandler::message(const DemoRequest& request) {
    std::string roomId = request.queryValue("roomId").value_or("");
    std::string text = request.queryValue("message").value_or("");
    if (!rooms_.hasRoom(roomId)) return refusal(404, "聊天室不存在");
    if (!rooms_.acceptsVtkey(roomId, request.queryValue("vtkey").value_or("")))
        return refusal(-1003, "请重新进入聊天室");
    if (text.empty() || text.size() > kMaxLineBytes) return refusal(1002, "消息内容无效");
    nlohmann::json line = {
        {"message", text},
        {"addtime", std::to_string(std::time(nullptr))},
        {"from", "ipad"},
        {"user", {{"uid", "u-guest"}, {"nickname", "我"}}},
    };
    rooms_.pushToRoom(roomId, line);
    return json({{"code", 2000}, {"data", {{"result", line}}}});
}

}  // namespace demo
