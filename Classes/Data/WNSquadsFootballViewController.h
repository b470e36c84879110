#pragma once
#include <memory>

#include "Classes/Data/WNSquadsViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"

class WNFootballSquadsView;
class WNFootballSquadsTable;
class WNWNFootballSubstitutionTable;

// The "阵容" tab of a football match page: each team's starters on a pitch,
// side by side, and under each pitch its starters and substitutes. The
// line-ups are asked for on every appearance and, offline, the stored ones
// of the match are shown.
class WNSquadsFootballViewController : public WNSquadsViewController, public RequestCallBackDelegate {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    bool startHeaderRefreshToDo(WNRefreshScrollView& scrollView) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    void showFootballSquads(bool show);
    void reloadData();

    const std::shared_ptr<WNFootballSquadsView>& leftView() const { return leftView_; }
    const std::shared_ptr<WNFootballSquadsView>& rightView() const { return rightView_; }
    const std::shared_ptr<WNFootballSquadsTable>& squadsTableLeft() const { return squadsTableLeft_; }
    const std::shared_ptr<WNFootballSquadsTable>& squadsTableRight() const { return squadsTableRight_; }
    const std::shared_ptr<WNWNFootballSubstitutionTable>& substitutionTableLeft() const {
        return substitutionTableLeft_;
    }
    const std::shared_ptr<WNWNFootballSubstitutionTable>& substitutionTableRight() const {
        return substitutionTableRight_;
    }

private:
    void loadFootballSquadsView();
    void loadFootballSquadsTabel();
    void requestStartForTopicList();
    void startSquadsRequest();
    void loadTeamBadge();
    void updateWithAnswer(WNRequest& request);
    void reloadTableData();
    void reloadSquadsData();
    std::shared_ptr<RequestCallBackDelegate> asRequestDelegate();

    std::shared_ptr<WNFootballSquadsView> leftView_, rightView_;
    std::shared_ptr<WNFootballSquadsTable> squadsTableLeft_, squadsTableRight_;
    std::shared_ptr<WNWNFootballSubstitutionTable> substitutionTableLeft_, substitutionTableRight_;
};
