#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Data/Record/WNStatisticFooterView.h"
#include "Classes/Helpers/Refresh/WNRefreshTableViewDelegate.h"
#include "Classes/Live/WNLiveActionDescView.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "NetworkService/Model/Action.h"
#include "NetworkService/Model/Statistic.h"
#include "NetworkService/Model/UpDown.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/ViewController.h"

class Match;
class Team;
class WNActionAPI;
class WNLiveActionHeaderFooterView;
class WNLiveActionViewControllerDelegate;
class WNMatchAPI;
class WNProspectAPI;
class WNRefreshTableView;
class WNStatisticAPI;
class WNUpDownAPI;
namespace foundation {
class Timer;
}

// The "详情" tab of a match page: one table under a header with both teams,
// the score, the support bar and the play-source buttons. A football match
// adds its live events, statistics, head-to-head record and each team's
// recent and upcoming matches. The tab follows its match's "score" changes
// (every store of the row raises one), tells its page when the match starts
// or ends, and on a full-screen page asks for the match's status every 60 s
// while the match is to come or running. A chosen play source goes to the
// page as a ready play request; the tab plays nothing itself.
class WNLiveActionViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public WNRefreshTableViewDelegate,
                                   public WNLiveActionDescViewDelegate,
                                   public WNStatisticFooterViewDelegate,
                                   public RequestCallBackDelegate {
public:
    static constexpr double kPollInterval = 60;  // seconds between status checks
    // Footer tags of the five record lists; tag - kFirstRecordFooterTag
    // indexes moreButtonStateArray.
    static constexpr int kFirstRecordFooterTag = 1002;
    static constexpr size_t kRecordListCount = 5;
    // A record list this long or longer shows kFoldedRows rows and a footer.
    static constexpr size_t kFoldingLength = 3;
    static constexpr size_t kFoldedRows = 2;
    static constexpr const char* kFootballName = "足球";

    // fullScreen: whether the page is a full-screen match page (only those poll).
    explicit WNLiveActionViewController(bool fullScreen);
    ~WNLiveActionViewController() override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    std::weak_ptr<WNLiveActionViewControllerDelegate> delegate;
    // Shows the match, or the same match afresh: every list is cleared and
    // asked for again. Null empties the tab.
    void setMatch(std::shared_ptr<Match> match);
    const std::shared_ptr<Match>& match() const { return match_; }
    bool isFullScreen() const { return isFullScreen_; }

    // ---- what the tab shows
    const std::optional<std::string>& currentPlayerId() const { return currentPlayerId_; }
    QMMediaStreamType currentMediaPlayerItemType() const { return currentMediaPlayerItemType_; }
    const std::shared_ptr<WNLiveActionDescView>& actionHeadView() const { return actionHeadView_; }
    const std::shared_ptr<WNRefreshTableView>& actionTableView() const { return actionTableView_; }
    const std::optional<int64_t>& leftTeamId() const { return leftTeamId_; }
    const std::optional<int64_t>& rightTeamId() const { return rightTeamId_; }
    // The 60 s status poll; null while not polling.
    const std::shared_ptr<foundation::Timer>& matchTimer() const { return matchTimer_; }
    bool isPolling() const;
    const std::optional<UpDown>& updown() const { return updown_; }
    // The support share of the home team the header shows, 0 to 1.
    double homePercent() const;
    const std::optional<std::vector<Action>>& actionDataArray() const { return actionDataArray_; }
    const std::vector<Statistic>& statisticArray() const { return statisticArray_; }
    const std::array<bool, kRecordListCount>& moreButtonStateArray() const { return moreButtonStateArray_; }

    // ---- requests, made on first use
    const std::shared_ptr<WNActionAPI>& actionAPI();
    const std::shared_ptr<WNUpDownAPI>& upDownAPI();
    const std::shared_ptr<WNMatchAPI>& matchStatusAPI();
    // Made by setMatch for a football match only.
    const std::shared_ptr<WNStatisticAPI>& statisticAPI() const { return statisticAPI_; }
    const std::shared_ptr<WNProspectAPI>& prospectAPI() const { return prospectAPI_; }

    // ---- the header's, the table's, the footers' and the requests' calls
    void changeSourceBtnDidClick(WNSelectButton& button) override;
    void startHeadRefreshToDo(ui::ScrollView& sender) override;
    void startFootRefreshToDo(ui::ScrollView& sender) override {}
    void footerViewMoreButtonClickWithFooterView(WNStatisticFooterView& footer, bool openState) override;
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, int section) override;

    // The table's sections in order; a match that is not football has kEvents only.
    enum Section { kEvents, kStatistics, kMeetings, kLeftRecent, kRightRecent, kLeftUpcoming, kRightUpcoming };

private:
    static constexpr int kFootballSectionCount = 7;

    // ---- data and polling
    void observeMatch(const std::shared_ptr<Match>& match);
    void stopAllRequests();
    void clearLists();
    void setMatchDetail();
    void setTeamDetail(const Match& match);
    void refreshHeaderView();
    void refreshUpdownView();
    void refreshPercentView();
    void startMatchTimmer();
    void stopMathchTimmer();
    void addTimmer();
    void refreshActionTableView();
    void startActionRequest();
    void startStatusRequest();
    void applySupportCounts(WNUpDownAPI& request);
    void applyPreview(const nlohmann::json& preview);
    void adjustHomeAwayDataWithDataArray(nlohmann::json* entries) const;
    std::shared_ptr<RequestCallBackDelegate> asRequestDelegate();
    bool isVsPresent() const;
    bool isVsMatch() const;

    // ---- sections (WNLiveActionViewControllerSections.cpp)
    // The record list of a section from kMeetings on; null when it has none.
    const nlohmann::json* recordRows(int section) const;
    static bool hasRecordPair(const std::shared_ptr<nlohmann::json>& entries);
    int recordRowCount(int section) const;
    bool hasRecordFooter(int section) const;
    bool hasEventsFooter() const;
    std::shared_ptr<ui::View> recordHeaderView(int section);
    std::shared_ptr<ui::View> recordFooterView(int section);
    std::shared_ptr<Team> leftTeam() const;
    std::shared_ptr<Team> rightTeam() const;
    const std::shared_ptr<WNLiveActionHeaderFooterView>& footerView();

    bool isFullScreen_;
    bool isFootBall_ = false;
    bool isUnStart_ = false;
    bool isFinish_ = false;
    // The events were asked for and no answer has come yet.
    bool actionPending_ = false;
    std::shared_ptr<Match> match_;
    std::optional<std::string> currentPlayerId_;
    QMMediaStreamType currentMediaPlayerItemType_ = QMMediaStreamTypeVOD;
    std::shared_ptr<WNLiveActionDescView> actionHeadView_;
    std::shared_ptr<WNRefreshTableView> actionTableView_;
    std::shared_ptr<WNLiveActionHeaderFooterView> footerView_;
    std::optional<int64_t> leftTeamId_, rightTeamId_;
    std::shared_ptr<foundation::Timer> matchTimer_;
    std::optional<UpDown> updown_;
    // The match the counts in updown_ were asked for.
    std::optional<std::string> updownMatchId_;
    std::optional<std::vector<Action>> actionDataArray_;
    std::vector<Statistic> statisticArray_;
    // Parts of the preview answer; null where the answer had none.
    std::shared_ptr<nlohmann::json> fightRecordHeaderData_;
    std::shared_ptr<nlohmann::json> fightRecordCellData_;
    std::shared_ptr<nlohmann::json> nearRecordData_;
    std::shared_ptr<nlohmann::json> futureRecordData_;
    std::array<bool, kRecordListCount> moreButtonStateArray_{};
    std::shared_ptr<WNActionAPI> actionAPI_;
    std::shared_ptr<WNUpDownAPI> upDownAPI_;
    std::shared_ptr<WNMatchAPI> matchStatusAPI_;
    std::shared_ptr<WNStatisticAPI> statisticAPI_;
    std::shared_ptr<WNProspectAPI> prospectAPI_;
};
