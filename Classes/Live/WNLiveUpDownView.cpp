#include "Classes/Live/WNLiveUpDownView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveLikeButton.h"
#include "Classes/Live/WNLiveShadowLabel.h"
#include "Classes/Live/WNLiveUpDownViewDelegate.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UpDown.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kUpDownNamePlaceholder = "我是占位符我是占位符";
constexpr const char* kMatchTimePattern = "yyyyMMddHHmmss";
constexpr double kButtonWidth = 103;
constexpr double kButtonHeight = 46;

std::shared_ptr<WNLiveShadowLabel> makeText(double fontSize) {
    auto label = ui::make<WNLiveShadowLabel>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(WNUtitiesMethod::colorWithHexColorString("#f7f7f7"));
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

std::string teamIdText(const std::shared_ptr<Team>& team) {
    return team && team->hasTeamId() ? std::to_string(team->teamId()) : std::string();
}

double logoSide() { return ui::wScale(55); }
double logoToName() { return ui::wScale(5); }

}  // namespace

WNLiveUpDownView::WNLiveUpDownView() {
    setBackgroundColor(ui::Color::whiteColor());
    initViews();
}

WNLiveUpDownView::~WNLiveUpDownView() = default;

void WNLiveUpDownView::initViews() {
    leftLikeBtn_ = ui::make<WNLiveLikeButton>(true);
    rightLikeBtn_ = ui::make<WNLiveLikeButton>(false);
    for (const auto& button : {leftLikeBtn_, rightLikeBtn_}) {
        WNLiveLikeButton* target = button.get();
        button->addTarget(
            this, [this, target](ui::Control&) { likeBtnDidClick(*target); }, ui::ControlEvent::TouchUpInside);
        addSubview(button);
    }
    lockButtons(true);
    showButtons(false);
    titleLabel_ = makeText(22);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    dataLabel_ = makeText(20);
    timeLabel_ = makeText(20);
    for (const auto& label : {titleLabel_, dataLabel_, timeLabel_}) addSubview(label);
}

void WNLiveUpDownView::showButtons(bool shown) {
    leftLikeBtn_->setHidden(!shown);
    rightLikeBtn_->setHidden(!shown);
}

void WNLiveUpDownView::lockButtons(bool locked) {
    leftLikeBtn_->setUserInteractionEnabled(!locked);
    rightLikeBtn_->setUserInteractionEnabled(!locked);
}

void WNLiveUpDownView::refreshMatch(std::shared_ptr<Match> newMatch) {
    if (!newMatch) return;
    auto old = match();
    setMatch(newMatch);
    if (old && old->namesAMatch() && newMatch->matchId() == old->matchId()) return;
    resetMatch();
    if (!newMatch->isNil("isVs")) {
        if (!newMatch->isVs()) {
            showButtons(false);
        } else {
            int64_t status = newMatch->liveStatus();
            bool running = !newMatch->isNil("liveStatus") && (status == Match::kLive || status == Match::kLiveAgain);
            showButtons(!running);
            refreshLikeBtns();
        }
    }
    refreshText();
    setNeedsLayout();
}

void WNLiveUpDownView::refreshText() {
    if (!match()) return;
    const Match& shown = *match();
    if (!shown.cName().empty())
        titleLabel_->setText(shown.cName());
    else if (!shown.matchName().empty())
        titleLabel_->setText(shown.matchName());
    dataLabel_->setText(WNUtitiesMethod::formatterDateString(shown.matchTime(), kMatchTimePattern, "MM月dd日"));
    timeLabel_->setText(WNUtitiesMethod::formatterDateString(shown.matchTime(), kMatchTimePattern, "HH:mm 开始"));
}

void WNLiveUpDownView::refreshLikeBtns() {
    lockButtons(true);
    auto delegate = delegate_.lock();
    if (!delegate || !match()) return;
    std::optional<std::string> remembered = delegate->readLikeDateWithMatchId(match()->matchId());
    std::string left = teamIdText(leftTeam()), right = teamIdText(rightTeam());
    bool leftChosen = remembered && !left.empty() && *remembered == left;
    bool rightChosen = remembered && !right.empty() && *remembered == right;
    leftLikeBtn_->setSelected(leftChosen);
    rightLikeBtn_->setSelected(rightChosen && !leftChosen);
    lockButtons(leftChosen || rightChosen);
}

std::pair<int64_t, int64_t> WNLiveUpDownView::supportPercents(const UpDown& upDown, int64_t leftTeamId) {
    int64_t leftCount = 0, rightCount = 0;
    for (const Vote& vote : upDown.competitors) {
        int64_t count = vote.vote.value_or(0);
        if (vote.teamId == leftTeamId)
            leftCount = count;
        else
            rightCount = count;
    }
    int64_t total = leftCount + rightCount;
    if (total == 0) {
        if (leftCount != 0) return {100, 0};
        if (rightCount != 0) return {0, 100};
        return {50, 50};
    }
    // Truncated as the share is worked out in floating point: 29 of 100
    // gives 28, because 0.29 * 100 falls just below 29.
    auto left = static_cast<int64_t>(static_cast<double>(leftCount) / static_cast<double>(total) * 100);
    return {left, 100 - left};
}

void WNLiveUpDownView::setUpDown(std::shared_ptr<UpDown> upDown) {
    if (!upDown || !match()) return;
    if (!match()->isNil("matchId") && upDown->matchId != match()->matchId()) return;
    upDown_ = std::move(upDown);
    if (teamIdText(leftTeam()).empty() || teamIdText(rightTeam()).empty()) return;
    auto [left, right] = supportPercents(*upDown_, leftTeam()->teamId());
    leftLikeBtn_->setTitle(std::to_string(left), ui::ControlState::Normal);
    rightLikeBtn_->setTitle(std::to_string(right), ui::ControlState::Normal);
    leftLikeBtn_->setNeedsLayout();
    rightLikeBtn_->setNeedsLayout();
}

void WNLiveUpDownView::likeBtnDidClick(WNLiveLikeButton& button) {
    if (leftLikeBtn_->isSelected() || rightLikeBtn_->isSelected()) return;
    button.setSelected(true);
    lockButtons(true);
    std::string teamId = teamIdText(&button == leftLikeBtn_.get() ? leftTeam() : rightTeam());
    if (auto delegate = delegate_.lock(); delegate && !teamId.empty()) delegate->liveUpDownViewLikeAction(teamId);
    WNAnalyticsService::appBeforeMatchSupport();
}

void WNLiveUpDownView::layoutSubviews() {
    WNLiveUpDownBaseView::layoutSubviews();
    layoutButtons();
    layoutTeams();
    layoutTexts();
}

void WNLiveUpDownView::layoutButtons() {
    ui::Rect area = bounds();
    double top = area.size.height - ui::hScale(19) - kButtonHeight;
    for (const auto& button : {leftLikeBtn_, rightLikeBtn_}) {
        double height = button->isHidden() ? 0 : kButtonHeight;
        double x = button == leftLikeBtn_ ? ui::wScale(99) : area.size.width - ui::wScale(99) - kButtonWidth;
        button->setFrame({x, top + kButtonHeight - height, kButtonWidth, height});
    }
}

void WNLiveUpDownView::layoutTeams() {
    ui::Size name = ui::TextMeasurer::measure(kUpDownNamePlaceholder, ui::Font::systemFont(15));
    bool buttonsShown = !leftLikeBtn_->isHidden();
    double blockHeight = logoSide() + logoToName() + name.height;
    double nameTop = buttonsShown ? leftLikeBtn_->frame().origin.y - ui::hScale(7) - name.height
                                  : (bounds().size.height - blockHeight) / 2 + logoSide() + logoToName();
    for (auto [label, logo, button] : {std::tuple{leftTeamName(), leftLogo(), leftLikeBtn_},
                                       std::tuple{rightTeamName(), rightLogo(), rightLikeBtn_}}) {
        ui::Rect pad = button->frame();
        double centreX = pad.origin.x + pad.size.width / 2;
        label->setFrame({centreX - name.width / 2, nameTop, name.width, name.height});
        logo->setFrame({centreX - logoSide() / 2, nameTop - logoToName() - logoSide(), logoSide(), logoSide()});
    }
}

void WNLiveUpDownView::layoutTexts() {
    bool logosShown = !leftLogo()->isHidden();
    double wrapWidth = logosShown ? ui::wScale(200) : ui::TextMeasurer::kUnlimited;
    ui::Size title = titleLabel_->sizeThatFits({wrapWidth, ui::TextMeasurer::kUnlimited});
    ui::Size date = dataLabel_->sizeThatFits({ui::TextMeasurer::kUnlimited, ui::TextMeasurer::kUnlimited});
    ui::Size time = timeLabel_->sizeThatFits({ui::TextMeasurer::kUnlimited, ui::TextMeasurer::kUnlimited});
    double gap = ui::hScale(5);
    double width = bounds().size.width;
    double y = (bounds().size.height - (title.height + gap + date.height + gap + time.height)) / 2;
    for (auto [label, size] :
         {std::pair{titleLabel_, title}, std::pair{dataLabel_, date}, std::pair{timeLabel_, time}}) {
        label->setFrame({(width - size.width) / 2, y, size.width, size.height});
        y += size.height + gap;
    }
}
