#include "Classes/Data/WNSquadsFootballViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Data/Squads/WNFootballSquadsView.h"
#include "Classes/Data/Squads/WNFootballTable.h"
#include "Classes/Data/WNLoadFailureTip.h"
#include "Classes/Helpers/Refresh/WNRefreshScrollView.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNViewUtility.h"
#include "NetworkService/API/WNSquadsAPI.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Squads.h"
#include "NetworkService/Model/Team.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kPitchWidth = 254, kPitchHeight = 359;
constexpr double kTableWidth = 250;
constexpr int kStarterRows = 11, kSubstituteRows = 7;

// The line-ups in the match's team order: the one of the first team left,
// of the second right, whatever order the answer or the store gave; others
// (no team of the match) follow by club id, so the order never depends on
// how the store returned its rows.
std::vector<std::shared_ptr<Squads>> inTeamOrder(std::vector<std::shared_ptr<Squads>> lineUps, const Match* match) {
    std::vector<int64_t> order;
    if (match)
        for (const auto& team : match->teams()) order.push_back(team->teamId());
    auto rank = [&](const std::shared_ptr<Squads>& lineUp) {
        auto found = std::find(order.begin(), order.end(), lineUp->tid());
        return found == order.end() ? order.size() : static_cast<size_t>(found - order.begin());
    };
    std::stable_sort(lineUps.begin(), lineUps.end(), [&](const auto& a, const auto& b) {
        size_t ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a->tid() < b->tid();
    });
    return lineUps;
}

}  // namespace

std::shared_ptr<RequestCallBackDelegate> WNSquadsFootballViewController::asRequestDelegate() {
    return std::shared_ptr<RequestCallBackDelegate>(shared_from_this(), this);
}

void WNSquadsFootballViewController::viewDidLoad() {
    WNSquadsViewController::viewDidLoad();
    loadFootballSquadsView();
    loadFootballSquadsTabel();
}

void WNSquadsFootballViewController::loadFootballSquadsView() {
    double x = std::floor(ui::wScale(23)), y = std::floor(ui::hScale(14));
    leftView_ = ui::make<WNFootballSquadsView>(ui::Rect{x, y, ui::wScale(kPitchWidth), ui::hScale(kPitchHeight)});
    double rightX = x + ui::wScale(kPitchWidth) + std::floor(ui::wScale(21));
    rightView_ = ui::make<WNFootballSquadsView>(ui::Rect{rightX, y, ui::wScale(kPitchWidth), ui::hScale(kPitchHeight)});
    for (const auto& pitch : {leftView_, rightView_}) {
        pitch->loadFormationWithString(std::nullopt);
        mainView_->addSubview(pitch);
    }
}

void WNSquadsFootballViewController::loadFootballSquadsTabel() {
    ui::Rect left = leftView_->frame();
    double d = (ui::wScale(25) - left.origin.x) / 2;
    double top = left.maxY() + std::floor(ui::hScale(5));
    double width = ui::wScale(kTableWidth), row = ui::hScale(WNFootballTable::kRowHeight);
    double leftX = left.origin.x + d, rightX = rightView_->frame().origin.x + d;
    squadsTableLeft_ = ui::make<WNFootballSquadsTable>(ui::Rect{leftX, top, width, kStarterRows * row});
    squadsTableRight_ = ui::make<WNFootballSquadsTable>(ui::Rect{rightX, top, width, kStarterRows * row});
    double subTop = top + kStarterRows * row;
    substitutionTableLeft_ =
        ui::make<WNWNFootballSubstitutionTable>(ui::Rect{leftX, subTop, width, kSubstituteRows * row});
    substitutionTableRight_ =
        ui::make<WNWNFootballSubstitutionTable>(ui::Rect{rightX, subTop, width, kSubstituteRows * row});
    for (const std::shared_ptr<ui::View>& table : std::initializer_list<std::shared_ptr<ui::View>>{
             squadsTableLeft_, squadsTableRight_, substitutionTableLeft_, substitutionTableRight_})
        mainView_->addSubview(table);
    mainView_->setContentSize({mainView_->frame().width(), substitutionTableRight_->frame().maxY() + ui::hScale(23)});
}

void WNSquadsFootballViewController::viewWillAppear(bool animated) {
    WNSquadsViewController::viewWillAppear(animated);
    requestStartForTopicList();
}

void WNSquadsFootballViewController::viewDidAppear(bool animated) {
    WNSquadsViewController::viewDidAppear(animated);
    WNAnalyticsService::appMatchLineUpPv(match_ ? match_->matchId() : std::string());
}

void WNSquadsFootballViewController::requestStartForTopicList() {
    loadTeamBadge();
    showFootballSquads(false);
    WNViewUtility::wn_showLoading(view());
    startSquadsRequest();
}

void WNSquadsFootballViewController::startSquadsRequest() {
    // A new request each time: its result list holds this answer alone, so a
    // refreshed answer replaces the line-ups shown instead of trailing them.
    if (squadsAPI_) squadsAPI_->stop();
    squadsAPI_ = WNRequest::createRequestWithDelegate<WNSquadsAPI>(asRequestDelegate());
    squadsAPI_->requestType = 0;
    squadsAPI_->matchId = match_ ? match_->matchId() : std::string();
    squadsAPI_->start();
}

bool WNSquadsFootballViewController::startHeaderRefreshToDo(WNRefreshScrollView&) {
    startSquadsRequest();
    return true;
}

void WNSquadsFootballViewController::loadTeamBadge() {
    auto teams = match_ ? match_->teams() : std::vector<std::shared_ptr<Team>>{};
    if (!teams.empty()) leftView_->loadTeamBadgePicture(teams[0]->teamlogo());
    if (teams.size() >= 2) rightView_->loadTeamBadgePicture(teams[1]->teamlogo());
}

void WNSquadsFootballViewController::showFootballSquads(bool show) {
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{leftView_, rightView_, squadsTableLeft_, squadsTableRight_,
                                                          substitutionTableLeft_, substitutionTableRight_})
        view->setHidden(!show);
}

void WNSquadsFootballViewController::requestCallbackSuccess(WNRequest& request) {
    if (&request != squadsAPI_.get()) return;
    updateWithAnswer(request);
}

void WNSquadsFootballViewController::requestCallbackFailure(WNRequest& request) {
    if (&request != squadsAPI_.get()) return;
    mainView_->endHeadRefresh();
    mainView_->endFootRefresh();
    showFootballSquads(true);
    WNViewUtility::wn_hideLoading(view());
    showLoadFailure(request, *tipCommon);
    listArray_ = inTeamOrder(squadsAPI_->squads(), match_.get());
    reloadData();
}

void WNSquadsFootballViewController::updateWithAnswer(WNRequest&) {
    mainView_->endHeadRefresh();
    mainView_->endFootRefresh();
    showFootballSquads(true);
    WNViewUtility::wn_hideLoading(view());
    listArray_ = inTeamOrder(squadsAPI_->squads(), match_.get());
    reloadData();
}

void WNSquadsFootballViewController::reloadData() {
    reloadTableData();
    reloadSquadsData();
}

void WNSquadsFootballViewController::reloadTableData() {
    auto fill = [](WNFootballTable& starters, WNFootballTable& substitutes, const Squads* lineUp) {
        starters.reloadDataWithArray(lineUp ? lineUp->starting() : std::vector<std::shared_ptr<Player>>{});
        substitutes.reloadDataWithArray(lineUp ? lineUp->substitution() : std::vector<std::shared_ptr<Player>>{});
        starters.reloadFrame(true);
        substitutes.reloadFrame(false);
        ui::Rect under = substitutes.frame();
        substitutes.setFrame({under.origin.x, starters.frame().maxY(), under.width(), under.height()});
    };
    fill(*squadsTableLeft_, *substitutionTableLeft_, listArray_.empty() ? nullptr : listArray_[0].get());
    fill(*squadsTableRight_, *substitutionTableRight_, listArray_.size() >= 2 ? listArray_[1].get() : nullptr);
    double bottom = std::max(substitutionTableLeft_->frame().maxY(), substitutionTableRight_->frame().maxY());
    mainView_->setContentSize({mainView_->frame().width(), bottom + ui::hScale(23)});
}

void WNSquadsFootballViewController::reloadSquadsData() {
    if (listArray_.empty()) {
        leftView_->hidePlayers();
        rightView_->hidePlayers();
        return;
    }
    leftView_->showPlayers();
    rightView_->showPlayers();
    auto show = [](WNFootballSquadsView& pitch, const Squads* lineUp) {
        if (!lineUp) {
            pitch.loadFormationWithString(std::nullopt);
            pitch.loadFormationPlayer({});
            return;
        }
        pitch.loadFormationWithString(lineUp->isNil("formation") ? std::nullopt
                                                                 : std::optional<std::string>(lineUp->formation()));
        pitch.loadFormationPlayer(lineUp->starting());
    };
    show(*leftView_, listArray_[0].get());
    show(*rightView_, listArray_.size() >= 2 ? listArray_[1].get() : nullptr);
}
