#pragma once
#include "platform/ui/ViewController.h"

// The player page the match, news and topic pages embed. For now only what
// pages need while something covers the player: its state and the overlay
// pause and resume; the full player grows here.
class QMMediaPlayerViewController : public ui::ViewController {
public:
    // currentMediaPlayerState of an item that has played to its end.
    static constexpr int kStateEnded = 6;

    int currentMediaPlayerState() const { return currentMediaPlayerState_; }
    bool isCoveredByAdditionView() const { return coveredByAdditionView_; }
    // Marks the player as covered by an overlay and pauses it.
    virtual void pauseByAdditionView() { coveredByAdditionView_ = true; }
    // Ends the overlay pause and resumes playback.
    virtual void playByAdditionView() { coveredByAdditionView_ = false; }

protected:
    int currentMediaPlayerState_ = 0;
    bool coveredByAdditionView_ = false;
};
