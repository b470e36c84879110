#pragma once
#include <memory>

#include "platform/foundation/KeyValueObservable.h"
#include "platform/ui/Button.h"

class Match;

// The state button of a hall row: "直播" while the episode is live, "集锦",
// "回放" or "结束" after it, and before it the reservation switch "预约" /
// "已预约", which reserves or cancels when touched. Its reserved look follows
// the match's isSubscribe, never its own touch.
class WNMatchButton : public ui::Button {
public:
    WNMatchButton();
    ~WNMatchButton() override;

    void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }
    // The liveStatus the match had when it was set.
    long matchType() const { return matchType_; }
    bool needRemoveObserverForMatch() const { return observation_ != 0; }

    void updateTitle();
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void subscrbeAction();

private:
    void stopObserving();
    void subscriptionChanged(const foundation::KeyValueChange& change);
    void applyLook(const char* title, bool live);
    void applySelectedBorder();

    std::shared_ptr<Match> match_;
    long matchType_ = 0;
    foundation::KeyValueObservable::Token observation_ = 0;
};
