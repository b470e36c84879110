#pragma once
#include <memory>

#include "Classes/Live/WNLiveUpDownBaseView.h"

// The match page's header once a two-sided match has started. For now it
// shows the teams over the sport's background; the score and status texts
// come with the score feature.
class WNLiveScoreView : public WNLiveUpDownBaseView {
public:
    void refreshMatch(std::shared_ptr<Match> match) {
        setMatch(std::move(match));
        resetMatch();
    }
};
