#pragma once
#include <memory>

#include "platform/ui/ViewController.h"

class Match;

// The pre-match support panel over a match page that has no video yet. For
// now it keeps its match; the score and support views come with the support
// feature.
class WNLiveUpDownViewController : public ui::ViewController {
public:
    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Match>& match() const { return match_; }

private:
    std::shared_ptr<Match> match_;
};
