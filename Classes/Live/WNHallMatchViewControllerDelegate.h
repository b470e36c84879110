#pragma once
#include <memory>

class Match;
class WNHallMatchViewController;

// Hears the match chosen on a day page: by the user (manual) or by the
// page's own focus; nil when the day has no match to show.
class WNHallMatchViewControllerDelegate {
public:
    virtual ~WNHallMatchViewControllerDelegate() = default;
    virtual void hallMatchPage(WNHallMatchViewController& page, const std::shared_ptr<Match>& match, bool manual) {}
};
