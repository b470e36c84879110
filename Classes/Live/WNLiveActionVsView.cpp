#include "Classes/Live/WNLiveActionVsView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kBlue = "#5fbefb";
constexpr const char* kYellow = "#ffc037";
constexpr const char* kVsNamePlaceholder = "我是占位符我是占位";

double logoSide() { return ui::hScale(67); }
double logoSideMargin() { return ui::wScale(84.5); }
double logoTopMargin() { return ui::hScale(11.5); }
double nameTopMargin() { return ui::hScale(21.5); }
double tipToScore() { return ui::hScale(18); }
double scoreToSupport() { return ui::hScale(30); }
double barWidth() { return ui::wScale(100); }
double barHeight() { return ui::hScale(5); }
double supportGap() { return ui::wScale(5); }

ui::Size textSize(const std::string& text, double points) {
    return ui::TextMeasurer::measure(text, ui::Font::systemFont(points));
}

std::shared_ptr<ui::Label> makeLabel(double points, const char* color, ui::TextAlignment alignment) {
    auto label = ui::make<ui::Label>();
    label->setFont(ui::Font::systemFont(points));
    label->setTextColor(WNUtitiesMethod::colorWithHexColorString(color));
    label->setTextAlignment(alignment);
    return label;
}

// The whole percent of a share. The share is a ratio of whole counts, so a
// product a hair under an integer (0.29 x 100 = 28.999...) is that integer.
int64_t wholePercent(double share) { return static_cast<int64_t>(std::floor(share * 100 + 1e-9)); }

}  // namespace

WNLiveActionVsView::WNLiveActionVsView(std::shared_ptr<Match> match) {
    buildTeams();
    buildScore();
    buildSupport();
    refreshView(std::move(match));
}

WNLiveActionVsView::~WNLiveActionVsView() = default;

void WNLiveActionVsView::buildTeams() {
    leftTeamIcon_ = ui::make<ui::ImageView>();
    rightTeamIcon_ = ui::make<ui::ImageView>();
    leftTeamName_ = makeLabel(16, "#696969", ui::TextAlignment::Center);
    rightTeamName_ = makeLabel(16, "#696969", ui::TextAlignment::Center);
    leftTeamName_->setNumberOfLines(0);
    rightTeamName_->setNumberOfLines(0);
    addSubview(leftTeamIcon_);
    addSubview(rightTeamIcon_);
    addSubview(leftTeamName_);
    addSubview(rightTeamName_);
}

void WNLiveActionVsView::buildScore() {
    tipLabel_ = makeLabel(15, "#a2a6b2", ui::TextAlignment::Center);
    scoreLabel_ = makeLabel(34, "#696969", ui::TextAlignment::Center);
    addSubview(tipLabel_);
    addSubview(scoreLabel_);
}

void WNLiveActionVsView::buildSupport() {
    supportLabelTitle_ = makeLabel(12, "#d7d7d7", ui::TextAlignment::Center);
    supportLabelTitle_->setText("赛前支持率");
    percentView_ = ui::make<ui::View>();
    percentView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kYellow));
    percentView_->layer().setCornerRadius(barHeight() / 2);
    percentView_->setClipsToBounds(true);
    leftPercentView_ = ui::make<ui::View>();
    leftPercentView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kBlue));
    leftPercentView_->setFrame({0, 0, barWidth() / 2, barHeight()});
    percentView_->addSubview(leftPercentView_);
    leftRateLabel_ = makeLabel(12, kBlue, ui::TextAlignment::Right);
    rightRateLabel_ = makeLabel(12, kYellow, ui::TextAlignment::Left);
    leftRateLabel_->setText(" 50%");
    rightRateLabel_->setText(" 50%");
    for (auto view : {supportLabelTitle_, leftRateLabel_, rightRateLabel_}) view->setHidden(true);
    percentView_->setHidden(true);
    leftPercentView_->setHidden(true);
    addSubview(supportLabelTitle_);
    addSubview(percentView_);
    addSubview(leftRateLabel_);
    addSubview(rightRateLabel_);
}

double WNLiveActionVsView::liveActionVsViewHeight() {
    return textSize("比赛", 15).height + tipToScore() + textSize("2:0", 34).height + scoreToSupport() +
           textSize("赛前支持率", 12).height + ui::hScale(5) + barHeight() + ui::hScale(35);
}

void WNLiveActionVsView::setMatch(std::shared_ptr<Match> match) {
    bool sameMatch = match_ && match && !match_->matchId().empty() && match_->matchId() == match->matchId();
    match_ = std::move(match);
    if (sameMatch) return;
    auto teams = match_ ? match_->matchTeams() : std::vector<std::shared_ptr<Team>>{};
    leftTeam_ = teams.empty() ? nullptr : teams.front();
    rightTeam_ = teams.empty() ? nullptr : teams.back();
}

void WNLiveActionVsView::refreshView(std::shared_ptr<Match> match) {
    setMatch(std::move(match));
    if (!match_) return;
    for (const auto& team : match_->teams()) {
        bool left = team->hasTeamId() && leftTeam_ && team->teamId() == leftTeam_->teamId();
        (left ? leftTeamName_ : rightTeamName_)->setText(team->teamName());
        UIImageViewWNWebCache::wn_setImageWithURL(left ? leftTeamIcon_ : rightTeamIcon_, team->teamlogo(),
                                                  ui::Image::named("team-logo"));
    }
    auto scoreOf = [this](const std::shared_ptr<Team>& team) {
        return team ? match_->integerScoreOfTeam(team->teamId()) : 0;
    };
    refreshScore(match_->liveStatus(), scoreOf(leftTeam_), scoreOf(rightTeam_));
}

void WNLiveActionVsView::refreshScore(int64_t state, int64_t leftScore, int64_t rightScore) {
    static const char* const kStateTexts[] = {"未开始", "进行中", "已结束"};
    if (state >= Match::kNotStarted && state <= Match::kEnded) tipLabel_->setText(kStateTexts[state]);
    if (state == Match::kNotStarted)
        scoreLabel_->setText("VS");
    else
        scoreLabel_->setText(std::to_string(leftScore) + " - " + std::to_string(rightScore));
    setNeedsLayout();
}

void WNLiveActionVsView::showPercentWithPercent(double percent) { showSupport(percent, wholePercent(percent)); }

void WNLiveActionVsView::showPercentWithVotes(int64_t leftVotes, int64_t rightVotes) {
    int64_t total = std::max<int64_t>(leftVotes, 0) + std::max<int64_t>(rightVotes, 0);
    if (total == 0) return showSupport(0.5, 50);
    int64_t left = std::max<int64_t>(leftVotes, 0);
    showSupport(static_cast<double>(left) / total, left * 100 / total);
}

void WNLiveActionVsView::showSupport(double share, int64_t leftPercent) {
    percent_ = share;
    bool hidden = !match_ || match_->isNil("liveStatus");
    for (auto view : {supportLabelTitle_, leftRateLabel_, rightRateLabel_}) view->setHidden(hidden);
    percentView_->setHidden(hidden);
    leftPercentView_->setHidden(hidden);
    if (hidden) return;
    leftRateLabel_->setText(std::to_string(leftPercent) + "%");
    rightRateLabel_->setText(std::to_string(100 - leftPercent) + "%");
    leftPercentView_->setFrame({0, 0, barWidth() * share, barHeight()});
    setNeedsLayout();
}

void WNLiveActionVsView::layoutSubviews() {
    ui::View::layoutSubviews();
    layoutTeams();
    layoutSupport();
}

void WNLiveActionVsView::layoutTeams() {
    double width = bounds().size.width, side = logoSide();
    leftTeamIcon_->setFrame({logoSideMargin(), logoTopMargin(), side, side});
    rightTeamIcon_->setFrame({width - logoSideMargin() - side, logoTopMargin(), side, side});
    double nameWidth = textSize(kVsNamePlaceholder, 16).width;
    for (auto [name, icon] : {std::pair{leftTeamName_, leftTeamIcon_}, std::pair{rightTeamName_, rightTeamIcon_}}) {
        ui::Size fit = name->sizeThatFits({nameWidth, ui::TextMeasurer::kUnlimited});
        ui::Rect logo = icon->frame();
        name->setFrame(
            {logo.origin.x + (side - nameWidth) / 2, logo.origin.y + side + nameTopMargin(), nameWidth, fit.height});
    }
    scoreLabel_->sizeToFit();
    tipLabel_->sizeToFit();
    ui::Size tip = tipLabel_->frame().size, score = scoreLabel_->frame().size;
    tipLabel_->setOrigin({(width - tip.width) / 2, 0});
    scoreLabel_->setOrigin({(width - score.width) / 2, tip.height + tipToScore()});
}

void WNLiveActionVsView::layoutSupport() {
    double centre = bounds().size.width / 2;
    ui::Rect score = scoreLabel_->frame();
    supportLabelTitle_->sizeToFit();
    ui::Size title = supportLabelTitle_->frame().size;
    double titleY = score.origin.y + score.size.height + scoreToSupport();
    supportLabelTitle_->setOrigin({centre - title.width / 2, titleY});
    double barY = titleY + title.height + supportGap();
    percentView_->setFrame({centre - barWidth() / 2, barY, barWidth(), barHeight()});
    leftRateLabel_->sizeToFit();
    rightRateLabel_->sizeToFit();
    ui::Size left = leftRateLabel_->frame().size, right = rightRateLabel_->frame().size;
    double barMid = barY + barHeight() / 2;
    leftRateLabel_->setOrigin({centre - barWidth() / 2 - supportGap() - left.width, barMid - left.height / 2});
    rightRateLabel_->setOrigin({centre + barWidth() / 2 + supportGap(), barMid - right.height / 2});
}
