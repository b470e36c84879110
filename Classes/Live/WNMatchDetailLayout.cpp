#include "Classes/Live/WNMatchDetailLayout.h"

#include "NetworkService/Model/Match.h"

WNMatchLayoutStyle WNMatchDetailLayout::layoutStyleForMatch(const Match* match) {
    int64_t status = match ? match->liveStatus() : Match::kNotStarted;
    switch (status) {
        case Match::kLive:
        case Match::kLiveAgain:
            return !match->liveInfos().empty() && match->isLive() ? WNMatchLayoutStyleNormal
                                                                  : WNMatchLayoutStyleUnStart;
        case Match::kEnded:
            return match->isHighlights() != 0 || match->isRecorded() != 0 ? WNMatchLayoutStyleNormal
                                                                          : WNMatchLayoutStyleEnded;
        default: return WNMatchLayoutStyleUnStart;
    }
}

bool WNMatchDetailLayout::isValidLiveText(const Match& match) { return match.cName() == "NBA"; }

std::vector<std::string> WNMatchDetailLayout::menuTitlesForMatch(const Match* match) {
    if (match && match->gameFName() == "足球") return {"详情", "阵容", "新闻"};
    if (match && isValidLiveText(*match)) return {"图文", "新闻"};
    return {"详情", "新闻"};
}
