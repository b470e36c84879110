#pragma once
#include <memory>

class Match;
class WNLiveHallController;

// The owner page of the live hall hears every match chosen on a day page.
class WNLiveHallControllerDelegate {
public:
    virtual ~WNLiveHallControllerDelegate() = default;
    virtual void hallViewController(WNLiveHallController& hall, const std::shared_ptr<Match>& match, bool manual) {}
};
