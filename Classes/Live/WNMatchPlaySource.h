#pragma once
#include <memory>
#include <optional>
#include <string>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"

class Match;
class QMMediaPlayRequest;

// What the match page plays for a match: a live match its first stream, an
// ended (or any other) one its recording.
struct WNMatchPlaySource {
    std::string playerId;
    QMMediaStreamType mediaType = QMMediaStreamTypeVOD;

    // None for a match with nothing to play: not started, live but off the
    // air, or without an id.
    static std::optional<WNMatchPlaySource> forMatch(const Match& match);

    // The kit's request; uid is the logged-in user's id, "" for none. A live
    // request names the episode so the kit can report it.
    std::shared_ptr<QMMediaPlayRequest> playRequest(const Match& match, const std::string& uid) const;
};
