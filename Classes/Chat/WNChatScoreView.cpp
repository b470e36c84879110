#include "Classes/Chat/WNChatScoreView.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Chat/WNChatMeasures.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using chatmeasures::H;
using chatmeasures::W;

namespace {
const char* const kLeftColour = "#5fbefb";
const char* const kRightColour = "#ffc037";
constexpr double kBarHeight = 4;
constexpr double kScoreSize[2] = {100, 20};

std::shared_ptr<ui::Label> scoreLabel(const char* colour, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>();
    label->setTextAlignment(alignment);
    label->setTextColor(WNUtitiesMethod::colorWithHexColorString(colour));
    label->setFont(ui::Font::systemFont(10));
    return label;
}

double read(const WNChatScoreView::LikeInfo& info, const std::string& key) {
    auto it = info.find(key);
    return it == info.end() ? 0 : static_cast<float>(it->second);
}
}  // namespace

WNChatScoreView::WNChatScoreView()
    : vsIcon_(std::make_shared<ui::ImageView>(ui::Image::named("ic_vs"))),
      leftIcon_(std::make_shared<ui::ImageView>()),
      rightIcon_(std::make_shared<ui::ImageView>()),
      leftBar_(std::make_shared<ui::ImageView>()),
      rightBar_(std::make_shared<ui::ImageView>()),
      leftTeamLabel_(scoreLabel(kLeftColour, ui::TextAlignment::Left)),
      rightTeamLabel_(scoreLabel(kRightColour, ui::TextAlignment::Right)),
      leftScoreLabel_(scoreLabel(kLeftColour, ui::TextAlignment::Left)),
      rightScoreLabel_(scoreLabel(kRightColour, ui::TextAlignment::Right)) {
    leftBar_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kLeftColour));
    rightBar_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kRightColour));
    leftScoreLabel_->setText("0");
    rightScoreLabel_->setText("0");
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(leftIcon_), std::static_pointer_cast<ui::View>(rightIcon_),
          std::static_pointer_cast<ui::View>(leftBar_), std::static_pointer_cast<ui::View>(rightBar_),
          std::static_pointer_cast<ui::View>(vsIcon_), std::static_pointer_cast<ui::View>(leftScoreLabel_),
          std::static_pointer_cast<ui::View>(rightScoreLabel_), std::static_pointer_cast<ui::View>(leftTeamLabel_),
          std::static_pointer_cast<ui::View>(rightTeamLabel_)})
        addSubview(view);
    if (chatmeasures::isPad()) {
        separateView_ = std::make_shared<ui::View>();
        separateView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e7e7e7"));
        addSubview(separateView_);
    }
    // The user list hides the separator while it lies unfolded over the pane.
    separatorObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kSeparateViewIFNeedHidden, nullptr, [this](const foundation::Notification& note) {
            const bool* hidden = note.info<bool>("hidden");
            if (hidden && separateView_) separateView_->setHidden(*hidden);
        });
}

WNChatScoreView::~WNChatScoreView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(separatorObserver_);
}

void WNChatScoreView::setMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    auto teams = match_ ? match_->matchTeams() : std::vector<std::shared_ptr<Team>>{};
    leftTeam_ = teams.empty() ? nullptr : teams.front();
    rightTeam_ = teams.empty() ? nullptr : teams.back();
    leftTeamLabel_->setText(leftTeam_ ? leftTeam_->teamName() : std::string());
    rightTeamLabel_->setText(rightTeam_ ? rightTeam_->teamName() : std::string());
    auto placeholder = ui::Image::named("team-logo");
    UIImageViewWNWebCache::wn_setImageWithURL(leftIcon_, leftTeam_ ? leftTeam_->teamlogo() : "", placeholder);
    UIImageViewWNWebCache::wn_setImageWithURL(rightIcon_, rightTeam_ ? rightTeam_->teamlogo() : "", placeholder);
    setNeedsLayout();
}

std::string WNChatScoreView::keyOf(const std::shared_ptr<Team>& team) const {
    return team && team->hasTeamId() ? std::to_string(team->teamId()) : std::string();
}

WNChatScoreView::BubbleInfo WNChatScoreView::updateLikeInfo(const LikeInfo& likes) {
    likesInfo_ = likes;
    return updateMatchScore();
}

void WNChatScoreView::supportTeam(const std::shared_ptr<Team>& team, unsigned pending) {
    const std::string key = keyOf(team);
    const float server = static_cast<float>(read(likesInfo_, key));
    const auto shown = static_cast<int64_t>(read(tempInfo_, key));
    float candidate = static_cast<float>(pending) + server;
    if (candidate < static_cast<float>(shown)) candidate = static_cast<float>(shown + 1);
    tempInfo_[key] = candidate;
    updateMatchScore();
}

WNChatScoreView::BubbleInfo WNChatScoreView::updateMatchScore() {
    const std::string leftKey = keyOf(leftTeam_), rightKey = keyOf(rightTeam_);
    const double a = read(likesInfo_, leftKey), b = read(likesInfo_, rightKey);
    const double d = read(tempInfo_, leftKey), f = read(tempInfo_, rightKey);
    BubbleInfo increases{{leftKey, static_cast<int64_t>(a - d)}};
    increases[rightKey] = static_cast<int64_t>(b - f);
    const double left = std::max(a, d), right = std::max(b, f);
    leftScoreLabel_->setText(generateScoreString(left));
    rightScoreLabel_->setText(generateScoreString(right));
    tempInfo_[leftKey] = left;
    tempInfo_[rightKey] = right;
    scoreScale_ = left == right ? 0.5 : left == 0 ? 0 : left / (left + right);
    setNeedsLayout();
    layoutIfNeeded();
    return increases;
}

std::string WNChatScoreView::generateScoreString(double value) {
    char text[48];
    if (value > 10000)
        std::snprintf(text, sizeof text, "%.1f万", value / 10000);
    else
        std::snprintf(text, sizeof text, "%.f", value);
    return text;
}

bool WNChatScoreView::isUnderLimitWidth(double width, const std::string& teamName) const {
    return WNUtitiesMethod::sizeForString(teamName, leftTeamLabel_->font(), {200, 1000}).width < width;
}

void WNChatScoreView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double width = bounds().size.width, height = bounds().size.height;
    const double logo = W(32);
    if (separateView_) separateView_->setFrame({0, height - H(0.5), width, H(0.5)});
    leftIcon_->setFrame({W(10), H(5), logo, logo});
    rightIcon_->setFrame({width - W(10) - logo, H(5), logo, logo});
    // The split never comes nearer than c to either side, so both teams keep
    // a visible part of the bar.
    const double a = logo + W(14.25), b = logo + 10 + W(14.25) + W(42);
    const double barLeft = W(10) + logo + 10, barY = height / 2 - 2 - kBarHeight / 2;
    const double leftWidth = a + scoreScale_ * (width - 2 * b);
    leftBar_->setFrame({barLeft, barY, leftWidth, kBarHeight});
    const double split = barLeft + leftWidth;
    rightBar_->setFrame({split, barY, std::max(0.0, rightIcon_->frame().origin.x - 10 - split), kBarHeight});
    vsIcon_->setFrame({split - W(28.5) / 2, height / 2 - H(3) - H(17.5) / 2, W(28.5), H(17.5)});
    leftScoreLabel_->setFrame({barLeft, barY - kScoreSize[1], kScoreSize[0], kScoreSize[1]});
    rightScoreLabel_->setFrame(
        {rightBar_->frame().maxX() - kScoreSize[0], barY - kScoreSize[1], kScoreSize[0], kScoreSize[1]});
    layoutNames(width);
}

// A name narrower than its logo is centred under it; a longer one runs from
// the logo's outer edge to the middle of the header.
void WNChatScoreView::layoutNames(double width) {
    const double logo = W(32), top = leftIcon_->frame().maxY() + 2;
    const double lineHeight = leftTeamLabel_->font().lineHeight();
    const bool leftShort = isUnderLimitWidth(logo, leftTeamLabel_->text());
    leftTeamLabel_->setTextAlignment(leftShort ? ui::TextAlignment::Center : ui::TextAlignment::Left);
    leftTeamLabel_->setFrame({W(10), top, leftShort ? logo : width / 2 - W(10), lineHeight});
    const bool rightShort = isUnderLimitWidth(logo, rightTeamLabel_->text());
    rightTeamLabel_->setTextAlignment(rightShort ? ui::TextAlignment::Center : ui::TextAlignment::Right);
    const double right = width - W(10);
    const double left = rightShort ? right - logo : width / 2;
    rightTeamLabel_->setFrame({left, top, right - left, lineHeight});
}
