#include "Classes/Live/WNLiveScoreView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveShadowLabel.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kFontName = "PingFangSC-Regular";
// The widest team name the layout keeps room for.
constexpr const char* kScoreNamePlaceholder = "我是占位符我是占位符";

std::shared_ptr<ui::Label> makeLabel(double size) {
    auto label = ui::make<ui::Label>();
    label->setFont(ui::Font::named(kFontName, size));
    label->setTextColor(WNUtitiesMethod::colorWithHexColorString("#f7f7f7"));
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

double lineHeight(double size) { return ui::TextMeasurer::measure("字体", ui::Font::systemFont(size)).height; }

}  // namespace

WNLiveScoreView::WNLiveScoreView() {
    setBackgroundColor(ui::Color::whiteColor());
    initViews();
}

void WNLiveScoreView::initViews() {
    titleLabel_ = makeLabel(18);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    scoreLabel_ = makeLabel(32);
    statusLabel_ = makeLabel(12);
    statusLabel_->setText(kRunningText);
    for (const auto& label : {titleLabel_, scoreLabel_, statusLabel_}) addSubview(label);
}

void WNLiveScoreView::refreshMatch(std::shared_ptr<Match> match) {
    std::shared_ptr<Match> previous = this->match();
    setMatch(std::move(match));
    refreshScore();
    const auto& shown = this->match();
    if (previous && previous->namesAMatch() && shown && shown->matchId() == previous->matchId()) return;
    resetMatch();
    if (shown && !shown->cName().empty())
        titleLabel_->setText(shown->cName());
    else if (shown && !shown->matchName().empty())
        titleLabel_->setText(shown->matchName());
    setNeedsLayout();
}

void WNLiveScoreView::refreshScore() {
    const auto& shown = match();
    if (!shown) return;
    int64_t status = shown->liveStatus();
    if (status == Match::kEnded)
        statusLabel_->setText(kEndedText);
    else if (status == Match::kLive)
        statusLabel_->setText(kRunningText);
    else if (status == Match::kNotStarted)
        statusLabel_->setText(kNotStartedText);
    auto teams = shown->matchTeams();
    int64_t left = teams.empty() ? 0 : shown->integerScoreOfTeam(teams.front()->teamId());
    int64_t right = teams.empty() ? 0 : shown->integerScoreOfTeam(teams.back()->teamId());
    if (status == Match::kNotStarted)
        scoreLabel_->setText(kVsText);
    else
        scoreLabel_->setText(std::to_string(left) + " - " + std::to_string(right));
}

void WNLiveScoreView::layoutSubviews() {
    WNLiveUpDownBaseView::layoutSubviews();
    layoutTeams();
    layoutColumn();
}

void WNLiveScoreView::layoutTeams() {
    ui::Size name = ui::TextMeasurer::measure(kScoreNamePlaceholder, ui::Font::systemFont(15));
    double logo = ui::wScale(55);
    double gap = ui::wScale(5);
    double top = (bounds().height() - (logo + gap + name.height)) / 2;
    double inset = ui::wScale(150.5);
    for (auto [centre, logoView, nameLabel] : {std::tuple{inset, leftLogo(), leftTeamName()},
                                               std::tuple{bounds().width() - inset, rightLogo(), rightTeamName()}}) {
        logoView->setFrame({centre - logo / 2, top, logo, logo});
        nameLabel->setFrame({centre - name.width / 2, top + logo + gap, name.width, name.height});
    }
}

void WNLiveScoreView::layoutColumn() {
    double width = ui::wScale(200);
    double titleHeight = titleLabel_->sizeThatFits({width, ui::TextMeasurer::kUnlimited}).height;
    double scoreHeight = lineHeight(32);
    double statusHeight = lineHeight(12);
    double scoreGap = ui::hScale(14);
    double statusGap = ui::hScale(9);
    double top = (bounds().height() - (titleHeight + scoreGap + scoreHeight + statusGap + statusHeight)) / 2;
    double left = (bounds().width() - width) / 2;
    titleLabel_->setFrame({left, top, width, titleHeight});
    top += titleHeight + scoreGap;
    scoreLabel_->setFrame({left, top, width, scoreHeight});
    top += scoreHeight + statusGap;
    statusLabel_->setFrame({left, top, width, statusHeight});
}
