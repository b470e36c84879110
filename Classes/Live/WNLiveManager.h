#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

class Match;
class MenuItem;
class WNDateInfo;

// The live tab's state for the process: the match last chosen on a day page
// and the day tabs of each menu, so a menu opened again shows its days at once.
class WNLiveManager {
public:
    static WNLiveManager& sharedInstance();
    void resetForTesting();

    std::shared_ptr<Match> match;
    // Day tabs by the menu's resourceId.
    std::map<int64_t, std::vector<std::shared_ptr<WNDateInfo>>> dateInfo;
    // Set by the live tab when the followed competitions changed.
    bool needRefreshing = false;

    // The cached tabs of the menu; null when none.
    const std::vector<std::shared_ptr<WNDateInfo>>* dateInfoWithMenu(const MenuItem& menu) const;
};
