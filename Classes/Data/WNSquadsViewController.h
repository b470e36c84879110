#pragma once
#include <memory>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollViewDelegate.h"

class Match;
class Squads;
class WNRefreshScrollView;
class WNSquadsAPI;

// Base of the line-up pages: a refreshable scroll view 575 w wide, centred,
// and the match whose line-ups it shows.
class WNSquadsViewController : public WNBaseViewController, public WNRefreshScrollViewDelegate {
public:
    static constexpr int kMainViewTag = 2000;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Kept until the page appears; the line-ups are asked for then.
    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Match>& match() const { return match_; }
    const std::shared_ptr<WNRefreshScrollView>& mainView() const { return mainView_; }
    const std::shared_ptr<WNSquadsAPI>& squadsAPI() const { return squadsAPI_; }
    // Entry 0 is shown on the left, entry 1 on the right.
    const std::vector<std::shared_ptr<Squads>>& listArray() const { return listArray_; }

protected:
    void loadMainScrollView();

    std::shared_ptr<WNRefreshScrollView> mainView_;
    std::shared_ptr<WNSquadsAPI> squadsAPI_;
    std::vector<std::shared_ptr<Squads>> listArray_;
    std::shared_ptr<Match> match_;
};
