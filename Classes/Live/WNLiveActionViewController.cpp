#include "Classes/Live/WNLiveActionViewController.h"

#include <nlohmann/json.hpp>

#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Live/WNLiveActionHeaderFooterView.h"
#include "Classes/Live/WNLiveActionViewControllerDelegate.h"
#include "Classes/Live/WNSelectButton.h"
#include "NetworkService/API/WNActionAPI.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/API/WNMatchPreviewAPI.h"
#include "NetworkService/API/WNStatisticAPI.h"
#include "NetworkService/API/WNUpDownAPI.h"
#include "NetworkService/Helpers/WNText.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Color.h"

namespace {

bool isRunningStatus(int64_t status) { return status == Match::kLive || status == Match::kLiveAgain; }

}  // namespace

WNLiveActionViewController::WNLiveActionViewController(bool fullScreen) : isFullScreen_(fullScreen) {}

WNLiveActionViewController::~WNLiveActionViewController() {
    if (match_) match_->removeObserver(this, "score");
    // The page that owned the tab is gone: its poll ends with it.
    if (matchTimer_) matchTimer_->invalidate();
}

std::shared_ptr<RequestCallBackDelegate> WNLiveActionViewController::asRequestDelegate() {
    return std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this);
}

// ---- life cycle

void WNLiveActionViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::whiteColor());
    actionTableView_ = std::make_shared<WNRefreshTableView>(view()->bounds(), ui::TableViewStyle::Grouped, false,
                                                            WNRefreshViewTypeHeader);
    actionTableView_->setDataSource(this);
    actionTableView_->setDelegate(this);
    actionTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    actionTableView_->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(actionTableView_);
    if (match_) refreshHeaderView();
}

void WNLiveActionViewController::viewWillLayoutSubviews() {
    if (actionTableView_) actionTableView_->setFrame(view()->bounds());
}

void WNLiveActionViewController::viewDidAppear(bool) {
    // Events stopped on their way when the tab went off screen are asked
    // again: otherwise an ended match would show none until it is reloaded.
    if (actionPending_) startActionRequest();
    if (matchStatusAPI_) matchStatusAPI_->start();
    if (statisticAPI_) statisticAPI_->start();
    if (prospectAPI_) prospectAPI_->start();
}

void WNLiveActionViewController::viewDidDisappear(bool) {
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy);
    // The status request and the poll go on: the match page still wants to
    // hear of the start and the end while another tab is shown.
    if (actionAPI_) actionAPI_->stop();
    if (upDownAPI_) upDownAPI_->stop();
    if (statisticAPI_) statisticAPI_->stop();
    if (prospectAPI_) prospectAPI_->stop();
}

// ---- requests

const std::shared_ptr<WNActionAPI>& WNLiveActionViewController::actionAPI() {
    if (!actionAPI_) actionAPI_ = WNRequest::createRequestWithDelegate<WNActionAPI>(asRequestDelegate());
    actionAPI_->matchId = match_ ? match_->matchId() : std::string();
    return actionAPI_;
}

const std::shared_ptr<WNUpDownAPI>& WNLiveActionViewController::upDownAPI() {
    if (!upDownAPI_) {
        upDownAPI_ = WNRequest::createRequestWithDelegate<WNUpDownAPI>(asRequestDelegate());
        upDownAPI_->type = WNUpDownAPI::kTypeRead;
    }
    upDownAPI_->matchId = match_ ? match_->matchId() : std::string();
    return upDownAPI_;
}

const std::shared_ptr<WNMatchAPI>& WNLiveActionViewController::matchStatusAPI() {
    if (!matchStatusAPI_) {
        matchStatusAPI_ = WNRequest::createRequestWithDelegate<WNMatchAPI>(asRequestDelegate());
        matchStatusAPI_->requestType = WNMatchAPI::kStatusRefresh;
    }
    std::string ids = match_ && match_->hasProgramId() ? std::to_string(match_->programId()) : std::string();
    matchStatusAPI_->setMatchIds({ids});
    return matchStatusAPI_;
}

void WNLiveActionViewController::startActionRequest() {
    actionPending_ = true;
    actionAPI()->start();
}

void WNLiveActionViewController::startStatusRequest() { matchStatusAPI()->start(); }

void WNLiveActionViewController::stopAllRequests() {
    upDownAPI()->stop();
    actionAPI()->stop();
    matchStatusAPI()->stop();
    if (statisticAPI_) statisticAPI_->stop();
    if (prospectAPI_) prospectAPI_->stop();
}

// ---- the match

void WNLiveActionViewController::setMatch(std::shared_ptr<Match> match) {
    stopAllRequests();
    actionPending_ = false;
    observeMatch(match);
    if (!match_) return;
    int64_t status = match_->liveStatus();
    isUnStart_ = status == Match::kNotStarted;
    isFinish_ = status == Match::kEnded;
    statisticAPI_.reset();
    prospectAPI_.reset();
    clearLists();
    if (auto host = delegate.lock())
        currentPlayerId_ = host->actionViewGetCurrentPlayerId();
    else
        currentPlayerId_.reset();
    stopMathchTimmer();
    if (actionTableView_) actionTableView_->setContentOffset({0, 0}, true);
    isFootBall_ = equalsIgnoringCase(match_->gameFName(), kFootballName);
    setTeamDetail(*match_);
    if (isFootBall_) {
        if (!isUnStart_) startActionRequest();
        statisticAPI_ = WNRequest::createRequestWithDelegate<WNStatisticAPI>(asRequestDelegate());
        statisticAPI_->setMatchId(match_->matchId());
        statisticAPI_->start();
        prospectAPI_ = WNRequest::createRequestWithDelegate<WNProspectAPI>(asRequestDelegate());
        prospectAPI_->setMatchId(match_->matchId());
        prospectAPI_->start();
    }
    startMatchTimmer();
    refreshUpdownView();
    refreshHeaderView();
    startStatusRequest();
}

void WNLiveActionViewController::observeMatch(const std::shared_ptr<Match>& match) {
    if (match_) match_->removeObserver(this, "score");
    match_ = match;
    if (!match_) return;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const Match* observed = match_.get();
    match_->addObserver(this, "score", foundation::KeyValueObservable::Old,
                        [weak, observed](const foundation::KeyValueChange&) {
                            auto self = std::static_pointer_cast<WNLiveActionViewController>(weak.lock());
                            if (self && self->match_.get() == observed) self->setMatchDetail();
                        });
}

void WNLiveActionViewController::clearLists() {
    actionDataArray_.reset();
    statisticArray_.clear();
    fightRecordHeaderData_.reset();
    fightRecordCellData_.reset();
    nearRecordData_.reset();
    futureRecordData_.reset();
    if (actionTableView_) actionTableView_->setContentOffset({0, 0});
    moreButtonStateArray_.fill(false);
}

bool WNLiveActionViewController::isVsPresent() const { return match_ && !match_->isNil("isVs"); }

bool WNLiveActionViewController::isVsMatch() const { return match_ && match_->isVs(); }

void WNLiveActionViewController::setTeamDetail(const Match& match) {
    if (match.isNil("isVs")) return;
    auto teams = match.matchTeams();
    if (teams.empty()) return;
    leftTeamId_ = teams.front()->teamId();
    rightTeamId_ = teams.back()->teamId();
}

void WNLiveActionViewController::setMatchDetail() {
    if (!match_) return;
    int64_t status = match_->liveStatus();
    unsigned state = WNLiveActionViewControllerDelegate::kStateUnchanged;
    if (status != Match::kNotStarted && isUnStart_) {
        if (isVsPresent() && !isVsMatch()) stopMathchTimmer();
        state = WNLiveActionViewControllerDelegate::kStateStarted;
    } else if (!isFinish_ && status == Match::kEnded) {
        state = WNLiveActionViewControllerDelegate::kStateEnded;
    }
    // The page may answer by showing another match: hold this one meanwhile.
    auto match = match_;
    if (auto host = delegate.lock()) host->actionViewMatchStateDidChange(match, state);
    if (match_ != match) return;
    if (status == Match::kEnded) stopMathchTimmer();
    isUnStart_ = status == Match::kNotStarted;
    isFinish_ = status == Match::kEnded;
    if (isRunningStatus(status) && isFootBall_) startActionRequest();
    refreshUpdownView();
    refreshHeaderView();
}

// ---- polling

void WNLiveActionViewController::startMatchTimmer() {
    if (!isFullScreen_ || !match_ || match_->isNil("liveStatus")) return;
    int64_t status = match_->liveStatus();
    if (status == Match::kNotStarted || (isRunningStatus(status) && isVsPresent() && isVsMatch())) addTimmer();
}

void WNLiveActionViewController::addTimmer() {
    if (matchTimer_) matchTimer_->invalidate();
    // The timer holds the tab weakly: a tab that goes away stops its poll
    // instead of being kept alive by it.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    matchTimer_ = foundation::Timer::scheduled(kPollInterval, true, [weak](foundation::Timer& timer) {
        auto self = std::static_pointer_cast<WNLiveActionViewController>(weak.lock());
        if (!self) {
            timer.invalidate();
            return;
        }
        self->refreshActionTableView();
    });
}

void WNLiveActionViewController::stopMathchTimmer() {
    if (matchStatusAPI_) matchStatusAPI_->stop();
    if (matchTimer_) matchTimer_->invalidate();
    matchTimer_.reset();
}

bool WNLiveActionViewController::isPolling() const { return matchTimer_ && matchTimer_->isValid(); }

void WNLiveActionViewController::refreshActionTableView() {
    // The answer only stores the match row; the store's "score" change is
    // what reaches setMatchDetail.
    matchStatusAPI()->stop();
    matchStatusAPI()->start();
    if (statisticAPI_) {
        statisticAPI_->stop();
        statisticAPI_->start();
    }
}

void WNLiveActionViewController::startHeadRefreshToDo(ui::ScrollView&) {
    actionTableView_->endHeadRefresh();
    startStatusRequest();
    if (statisticAPI_) statisticAPI_->start();
    if (prospectAPI_) prospectAPI_->start();
}

// ---- answers

void WNLiveActionViewController::requestCallbackSuccess(WNRequest& request) {
    if (&request == matchStatusAPI_.get()) {
        if (actionTableView_) actionTableView_->endHeadRefresh();
    } else if (&request == actionAPI_.get()) {
        actionPending_ = false;
        auto actions = actionAPI_->actions();
        if (actions.empty())
            actionDataArray_.reset();
        else
            actionDataArray_ = std::move(actions);
        if (actionTableView_) actionTableView_->reloadData();
    } else if (&request == upDownAPI_.get()) {
        applySupportCounts(*upDownAPI_);
    } else if (&request == statisticAPI_.get()) {
        auto& rows = statisticAPI_->responseModel();
        if (rows.size() != 2) return;
        statisticArray_.clear();
        for (const auto& row : rows)
            statisticArray_.push_back(Statistic::statisticWithEntry(std::any_cast<const nlohmann::json&>(row)));
        if (actionTableView_) actionTableView_->reloadData();
    } else if (&request == prospectAPI_.get()) {
        auto& rows = prospectAPI_->responseModel();
        if (rows.empty()) return;
        applyPreview(std::any_cast<const nlohmann::json&>(rows.back()));
    }
}

void WNLiveActionViewController::requestCallbackFailure(WNRequest& request) {
    // Every other failure leaves what the table shows.
    if (&request == actionAPI_.get()) actionPending_ = false;
    if (&request == matchStatusAPI_.get() && actionTableView_) actionTableView_->endHeadRefresh();
}

void WNLiveActionViewController::applyPreview(const nlohmann::json& preview) {
    auto copyOf = [](const nlohmann::json* value) {
        return value ? std::make_shared<nlohmann::json>(*value) : nullptr;
    };
    auto member = [](const nlohmann::json& object, const char* key) -> const nlohmann::json* {
        if (!object.is_object()) return nullptr;
        auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    };
    const nlohmann::json* confrontations = member(preview, "confrontations");
    if (confrontations && !confrontations->is_null()) {
        fightRecordHeaderData_ = copyOf(member(*confrontations, "stats"));
        fightRecordCellData_ = copyOf(member(*confrontations, "matches"));
    }
    nearRecordData_ = copyOf(member(preview, "near"));
    futureRecordData_ = copyOf(member(preview, "future"));
    adjustHomeAwayDataWithDataArray(nearRecordData_.get());
    adjustHomeAwayDataWithDataArray(futureRecordData_.get());
    if (actionTableView_) actionTableView_->reloadData();
}

void WNLiveActionViewController::adjustHomeAwayDataWithDataArray(nlohmann::json* entries) const {
    if (!entries || !entries->is_array() || entries->size() != 2 || !match_) return;
    auto teams = match_->matchTeams();
    if (teams.empty()) return;
    const nlohmann::json& first = (*entries)[0];
    auto competitor = first.is_object() ? first.find("competitorId") : first.end();
    bool matches = false;
    if (first.is_object() && competitor != first.end()) {
        if (competitor->is_number())
            matches = competitor->get<double>() == static_cast<double>(teams.front()->teamId());
        else if (competitor->is_string())
            matches = competitor->get<std::string>() == std::to_string(teams.front()->teamId());
    }
    if (!matches) std::swap((*entries)[0], (*entries)[1]);
}

// ---- support counts

void WNLiveActionViewController::refreshUpdownView() {
    if (!match_ || !isVsMatch() || isUnStart_) return;
    std::string matchId = match_->matchId();
    bool known = updown_ && (updownMatchId_ == matchId || match_->isNil("matchId"));
    if (!known) upDownAPI()->start();
}

void WNLiveActionViewController::applySupportCounts(WNUpDownAPI& request) {
    auto answer = request.upDown();
    if (!answer) return;
    UpDown counts = *answer;
    bool hasHome = match_ && !match_->isNil("home");
    for (const auto& vote : counts.competitors) {
        if (hasHome && vote.teamId == match_->home())
            counts.homeTeamUp = vote.vote;
        else
            counts.guestTeamUp = vote.vote;
    }
    updown_ = std::move(counts);
    updownMatchId_ = request.matchId;
    refreshPercentView();
}

double WNLiveActionViewController::homePercent() const {
    if (!updown_ || !updown_->homeTeamUp || !updown_->guestTeamUp) return 0.5;
    int64_t home = *updown_->homeTeamUp;
    int64_t guest = *updown_->guestTeamUp;
    if (home + guest == 0) return 0.5;
    return static_cast<double>(home) / static_cast<double>(home + guest);
}

void WNLiveActionViewController::refreshPercentView() {
    if (actionHeadView_) actionHeadView_->showRateWithHomePercent(homePercent());
}

// ---- header and play sources

void WNLiveActionViewController::refreshHeaderView() {
    if (!match_ || !actionTableView_) return;
    actionHeadView_ = WNLiveActionDescView::descViewWithMatch(match_, isFullScreen_);
    actionHeadView_->setDelegate(std::shared_ptr<WNLiveActionDescViewDelegate>(shared_from_this(), this));
    actionHeadView_->setCurrentPlayerId(currentPlayerId_);
    double height = actionHeadView_->getTotalHeight();
    actionHeadView_->setHeight(height);
    actionHeadView_->setFrame({0, 0, view()->bounds().width(), height});
    actionTableView_->setTableHeaderView(actionHeadView_);
    actionHeadView_->updateConstraints();
    actionTableView_->reloadData();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    if (isVsPresent() && !isUnStart_) refreshPercentView();
}

void WNLiveActionViewController::changeSourceBtnDidClick(WNSelectButton& button) {
    if (!match_) return;
    int tag = button.tag();
    if (tag == WNLiveActionDescView::kHighlightsTag) {
        currentPlayerId_ = match_->vid();
        currentMediaPlayerItemType_ = QMMediaStreamTypeVOD;
    } else if (tag == WNLiveActionDescView::kRecordingTag) {
        currentPlayerId_ = match_->recordedId();
        currentMediaPlayerItemType_ = QMMediaStreamTypeVOD;
    } else if (tag >= WNLiveActionDescView::kFirstLiveTag && isRunningStatus(match_->liveStatus())) {
        auto streams = match_->liveInfos();
        size_t index = static_cast<size_t>(tag - WNLiveActionDescView::kFirstLiveTag);
        currentPlayerId_ = index < streams.size() ? streams[index]->liveId() : std::string();
        currentMediaPlayerItemType_ = QMMediaStreamTypeLive;
    }
    if (currentPlayerId_.value_or("").empty()) return;
    const auto& user = UserManager::sharedInstance().userInfo();
    std::string uid = user ? user->userId().value_or("") : std::string();
    std::shared_ptr<QMMediaPlayRequest> request;
    if (currentMediaPlayerItemType_ == QMMediaStreamTypeLive) {
        std::string episode = match_->hasProgramId() ? std::to_string(match_->programId()) : std::string();
        request = QMMediaPlayRequest::playRequestWithEpisode(*currentPlayerId_, currentMediaPlayerItemType_,
                                                             match_->matchName(), uid, episode);
    } else {
        request = QMMediaPlayRequest::playRequestWithIdentifier(*currentPlayerId_, currentMediaPlayerItemType_,
                                                                match_->matchName(), uid);
    }
    WNAnalyticsService::appTapCommentary(*currentPlayerId_);
    if (auto host = delegate.lock()) host->actionViewStartToPlayWithRequest(request);
}
