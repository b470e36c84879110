#include "apps/demo-service/LiveTextPageHandler.h"

namespace demo {

namespace {

bool isPlainId(const std::string& id) { return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos; }

std::string page(const std::string& matchId, int fetch) {
    std::string number = std::to_string(fetch);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width\">\n"
           "<title>图文直播 " +
           matchId +
           "</title>\n"
           "<style>body { margin: 12px; color: #222e36; } h1 { color: #00cfd1; font-size: 24px; margin: 4px 0; }\n"
           "table { border-collapse: collapse; margin: 8px 0; } th, td { border: 1px solid #c5ccd1; padding: 4px 14px; "
           "}\n"
           "th { background-color: #eef2f4; } .line { margin: 6px 0; } img { margin: 4px 8px 4px 0; }</style></head>\n"
           "<body><h1>图文直播</h1>\n"
           "<p class=\"line\">第 " +
           number +
           " 次更新</p>\n"
           "<p class=\"line\">比赛即将开始</p>\n"
           "<table><tr><th>节</th><th>一</th><th>二</th><th>三</th><th>四</th></tr>\n"
           "<tr><td>主队</td><td>25</td><td>30</td><td>-</td><td>-</td></tr>\n"
           "<tr><td>客队</td><td>28</td><td>27</td><td>-</td><td>-</td></tr></table>\n"
           "<p class=\"line\"><img src=\"/pictures/news/1.jpg\" width=\"160\" height=\"90\">"
           "<img src=\"/pictures/news/2.jpg\" width=\"160\" height=\"90\"></p>\n"
           "<p class=\"line\">双方 球员 正在 场上 热身，现场 气氛 热烈。</p>\n"
           "<a href=\"/live/text/" +
           matchId +
           "\">刷新</a>\n"
           "</body></html>\n";
}

}  // namespace

std::optional<DemoResponse> LiveTextPageHandler::handle(const DemoRequest& request) {
    if (request.path.rfind(kPathPrefix, 0) != 0) return std::nullopt;
    std::string matchId = request.path.substr(std::string(kPathPrefix).size());
    if (!isPlainId(matchId))
        return DemoResponse{404, "text/html; charset=utf-8", "<html><body>没有这场比赛</body></html>"};
    DemoResponse response{200, "text/html; charset=utf-8", page(matchId, ++fetches_[matchId])};
    response.headers = {{"Cache-Control", "max-age=600"}};
    response.withheld = request.queryValue("late") == "1";
    return response;
}

}  // namespace demo
