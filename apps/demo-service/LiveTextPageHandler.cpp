#include "apps/demo-service/LiveTextPageHandler.h"

namespace demo {

namespace {

bool isPlainId(const std::string& id) {
    return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
}

std::string page(const std::string& matchId, int fetch) {
    std::string number = std::to_string(fetch);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width\">\n"
           "<title>图文直播 " + matchId + "</title></head>\n"
           "<body><h1>图文直播</h1>\n"
           "<p class=\"line\">第 " + number + " 次更新</p>\n"
           "<p class=\"line\">比赛即将开始</p>\n"
           "<a href=\"/live/text/" + matchId + "\">刷新</a>\n"
           "</body></html>\n";
}

}  // namespace

std::optional<DemoResponse> LiveTextPageHandler::handle(const DemoRequest& request) {
    if (request.path.rfind(kPathPrefix, 0) != 0) return std::nullopt;
    std::string matchId = request.path.substr(std::string(kPathPrefix).size());
    if (!isPlainId(matchId)) return DemoResponse{404, "text/html; charset=utf-8", "<html><body>没有这场比赛</body></html>"};
    DemoResponse response{200, "text/html; charset=utf-8", page(matchId, ++fetches_[matchId])};
    response.headers = {{"Cache-Control", "max-age=600"}};
    response.withheld = request.queryValue("late") == "1";
    return response;
}

}  // namespace demo
