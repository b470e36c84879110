#pragma once
#include <memory>

#include "platform/ui/ViewController.h"

class Match;

// The "阵容" tab of a football match page. For now it keeps its match; the
// line-ups come with the sports data feature.
class WNSquadsFootballViewController : public ui::ViewController {
public:
    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Match>& match() const { return match_; }

private:
    std::shared_ptr<Match> match_;
};
