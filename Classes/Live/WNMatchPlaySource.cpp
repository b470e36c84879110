#include "Classes/Live/WNMatchPlaySource.h"

#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"

std::optional<WNMatchPlaySource> WNMatchPlaySource::forMatch(const Match& match) {
    WNMatchPlaySource source;
    int64_t status = match.liveStatus();
    if (status == Match::kNotStarted) return std::nullopt;
    if (status == Match::kLive || status == Match::kLiveAgain) {
        auto streams = match.liveInfos();
        if (!match.isLive() || streams.empty()) return std::nullopt;
        source.playerId = streams.front()->liveId();
        source.mediaType = QMMediaStreamTypeLive;
    } else {
        source.playerId = match.vid().empty() ? match.recordedId() : match.vid();
        source.mediaType = QMMediaStreamTypeVOD;
    }
    if (source.playerId.empty()) return std::nullopt;
    return source;
}

std::shared_ptr<QMMediaPlayRequest> WNMatchPlaySource::playRequest(const Match& match, const std::string& uid) const {
    if (mediaType != QMMediaStreamTypeLive)
        return QMMediaPlayRequest::playRequestWithIdentifier(playerId, mediaType, match.matchName(), uid);
    std::string episode = match.hasProgramId() ? std::to_string(match.programId()) : std::string();
    return QMMediaPlayRequest::playRequestWithEpisode(playerId, mediaType, match.matchName(), uid, episode);
}
