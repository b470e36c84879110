#include "apps/demo-service/RankPageHandler.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace demo {

namespace {

bool isDigits(const std::string& text) {
    return !text.empty() && text.size() <= 12 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

struct Row {
    const char* name;
    int figure;
};

std::string page(const std::string& toplistId) {
    static const Row clubs[] = {{"切尔西", 34}, {"利物浦", 30}, {"阿森纳", 30},
                                {"曼城", 30},   {"热刺", 27},   {"曼联", 21}};
    static const Row scorers[] = {{"科斯塔", 11}, {"阿圭罗", 10}, {"桑切斯", 9}, {"伊布", 8}, {"沃尔科特", 6}};
    bool players = toplistId != "501";
    std::string title = toplistId == "501" ? "积分榜" : toplistId == "502" ? "射手榜" : "助攻榜";
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title><style>body{font-family:sans-serif;margin:12px;background:#fff}"
                       "table{width:100%;border-collapse:collapse}td,th{padding:8px;border-bottom:1px solid #e0e0e0;"
                       "text-align:center}th{color:#999}</style></head><body><h3>" +
                       title + "</h3><table><tr><th>排名</th><th>" + (players ? "球员" : "球队") + "</th><th>" +
                       (players ? "数据" : "积分") + "</th></tr>";
    int rank = 0;
    for (const Row& row : players ? std::vector<Row>(std::begin(scorers), std::end(scorers))
                                  : std::vector<Row>(std::begin(clubs), std::end(clubs)))
        html += "<tr><td>" + std::to_string(++rank) + "</td><td>" + row.name + "</td><td>" +
                std::to_string(players && toplistId == "503" ? row.figure / 2 : row.figure) + "</td></tr>";
    return html + "</table></body></html>";
}

}  // namespace

std::optional<DemoResponse> RankPageHandler::handle(const DemoRequest& request) {
    if (request.method != "GET" || request.path.rfind(kPathPrefix, 0) != 0) return std::nullopt;
    std::string rest = request.path.substr(std::string(kPathPrefix).size());
    size_t slash = rest.find('/');
    std::string cid = rest.substr(0, slash);
    std::string toplistId = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (!isDigits(cid) || !isDigits(toplistId))
        return DemoResponse{404, "text/html; charset=utf-8", "<html><body>没有这个榜单</body></html>"};
    return DemoResponse{200, "text/html; charset=utf-8", page(toplistId)};
}

}  // namespace demo
