#include "Classes/Live/WNLiveActionDescView.h"

#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/Views/UIImageWNUtility.h"
#include "Classes/Helpers/Views/WNRoundedCornerImage.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveActionHeaderFooterView.h"
#include "Classes/Live/WNLiveActionVsView.h"
#include "Classes/Live/WNSelectButton.h"
#include "NetworkService/Helpers/WNText.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace {

constexpr int kButtonsPerRow = 3;
constexpr const char* kSelectedColor = "#00dadd";
constexpr const char* kTitleColor = "#a2a6b2";
constexpr const char* kUnnamedStream = "视频直播";

double screenWidth() { return ui::Screen::main().size().width; }
double borderWidth() { return ui::wScale(0.5); }

// A plain background of the button's size in whole points, rounded like
// the button and drawn in its own colour.
std::shared_ptr<ui::Image> plainBackground(const char* color, ui::Size size, double radius) {
    auto plain =
        WNUtitiesMethod::imageFromColor(hexColor(color), static_cast<int>(size.width), static_cast<int>(size.height));
    auto rounded = UIImageWNUtility::roundedCornerImageWithCornerRadius(plain, radius);
    return rounded->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal);
}

std::shared_ptr<ui::Image> original(const char* name) {
    return ui::Image::named(name)->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal);
}

}  // namespace

std::shared_ptr<WNLiveActionDescView> WNLiveActionDescView::descViewWithMatch(std::shared_ptr<Match> match,
                                                                              bool isFullScreen) {
    return ui::make<WNLiveActionDescView>(std::move(match), isFullScreen);
}

WNLiveActionDescView::WNLiveActionDescView(std::shared_ptr<Match> match, bool isFullScreen)
    : isFullScreen_(isFullScreen), match_(std::move(match)) {
    bool full = isFullScreen_;
    metrics_ = {.buttonWidth = ui::wScale(110),
                .buttonHeight = ui::hScale(36),
                .gap = full ? ui::wScale(91) : ui::wScale(50),
                .cornerRadius = ui::hScale(4),
                .spaceAbove = full ? ui::hScale(24) : ui::hScale(30),
                .spaceBelow = ui::hScale(30),
                .separatorWidth = full ? screenWidth() - ui::wScale(310) : ui::wScale(550),
                .descSpacing = ui::hScale(19),
                .descTextWidth = full ? screenWidth() - ui::wScale(310) : ui::wScale(518),
                .vsInset = full ? ui::wScale(155) : 0};
    computeSourceSize();
    sourceView_ = ui::make<ui::View>();
    sourceView_->setBackgroundColor(ui::Color::whiteColor());
    addSubview(sourceView_);
    buildSourceButtons();
    buildDescription();
    vsView_ = ui::make<WNLiveActionVsView>(match_);
    vsView_->setHidden(!isVs());
    addSubview(vsView_);
    headerView_ = ui::make<WNLiveActionHeaderFooterView>(0);
    addSubview(headerView_);
    applyHeaderRowRule();
    height_ = getTotalHeight();
}

WNLiveActionDescView::~WNLiveActionDescView() = default;

int64_t WNLiveActionDescView::state() const { return match_ ? match_->liveStatus() : Match::kNotStarted; }

bool WNLiveActionDescView::isVs() const { return match_ && match_->isVs(); }

double WNLiveActionDescView::pairGap() const {
    if (!isFullScreen_) return ui::wScale(50);
    return screenWidth() - 2 * ui::wScale(273) - 2 * metrics_.buttonWidth;
}

void WNLiveActionDescView::computeSourceSize() {
    const Metrics& m = metrics_;
    if (state() == Match::kEnded) {
        metrics_.gap = pairGap();
        sourceSize_ = {2 * m.buttonWidth + m.gap, m.spaceAbove + m.buttonHeight + m.spaceBelow};
        return;
    }
    int count = match_ ? static_cast<int>(match_->liveInfos().size()) : 0;
    if (count == 0) {
        sourceSize_ = {0, m.spaceBelow};
        return;
    }
    if (count == 2) metrics_.gap = pairGap();
    int rows = (count + kButtonsPerRow - 1) / kButtonsPerRow;
    int perRow = std::min(count, kButtonsPerRow);
    sourceSize_ = {perRow * m.buttonWidth + (perRow - 1) * m.gap,
                   m.spaceAbove + rows * (m.buttonHeight + m.spaceBelow)};
}

void WNLiveActionDescView::buildSourceButtons() {
    if (state() == Match::kEnded)
        buildFinishedButtons();
    else
        buildLiveButtons();
}

void WNLiveActionDescView::buildFinishedButtons() {
    const Metrics& m = metrics_;
    bool hasHighlights = match_->isHighlights() != 0, hasRecording = match_->isRecorded() != 0;
    auto highlights = makeSourceButton({0, m.spaceAbove, m.buttonWidth, m.buttonHeight}, hasHighlights);
    highlights->setTitle("集锦");
    highlights->setTag(kHighlightsTag);
    highlights->setImage(ui::Image::named("part_image_blue"), ui::ControlState::Normal);
    highlights->setImage(ui::Image::named("part_image"), ui::ControlState::Selected);
    highlights->setImage(ui::Image::named("part_image_gray"), ui::ControlState::Disabled);
    auto recording =
        makeSourceButton({m.buttonWidth + m.gap, m.spaceAbove, m.buttonWidth, m.buttonHeight}, hasRecording);
    recording->setTitle("回放");
    recording->setTag(kRecordingTag);
    recording->setImage(ui::Image::named("replay_icon_image"), ui::ControlState::Normal);
    recording->setImage(ui::Image::named("replay_image_whi"), ui::ControlState::Selected);
    recording->setImage(ui::Image::named("replay_icon_gray"), ui::ControlState::Disabled);
    if (hasHighlights)
        markFirst(highlights);
    else if (hasRecording)
        markFirst(recording);
}

void WNLiveActionDescView::buildLiveButtons() {
    const Metrics& m = metrics_;
    bool onAir = state() == Match::kLive || state() == Match::kLiveAgain;
    auto streams = match_ ? match_->liveInfos() : std::vector<std::shared_ptr<LiveInfo>>{};
    for (size_t i = 0; i < streams.size(); ++i) {
        double x = static_cast<double>(i % kButtonsPerRow) * (m.buttonWidth + m.gap);
        double y = m.spaceAbove + static_cast<double>(i / kButtonsPerRow) * (m.buttonHeight + m.spaceBelow);
        auto button = makeSourceButton({x, y, m.buttonWidth, m.buttonHeight}, onAir);
        button->setImage(original("image_mike_normal"), ui::ControlState::Normal);
        button->setImage(original("image_mike_selected"), ui::ControlState::Selected);
        button->setImage(original("image_mike_non-press"), ui::ControlState::Disabled);
        // A stream without a name shows no title; one named "" the generic one.
        if (!streams[i]->isNil("name")) {
            std::string name = streams[i]->name();
            button->setTitle(name.empty() ? kUnnamedStream : name);
        }
        if (!onAir) continue;
        button->setTag(kFirstLiveTag + static_cast<int>(i));
        if (i == 0) markFirst(button);
    }
}

std::shared_ptr<WNSelectButton> WNLiveActionDescView::makeSourceButton(const ui::Rect& frame, bool enabled) {
    auto button = ui::make<WNSelectButton>(frame);
    button->titleLabel()->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    button->titleLabel()->setFont(ui::Font::systemFont(12));
    button->setTitleEdgeInsets({0, 10, 0, 0});
    button->setTitleColor(hexColor(kTitleColor), ui::ControlState::Normal);
    button->setTitleColor(hexColor("#ffffff"), ui::ControlState::Selected);
    button->setTitleColor(hexColor(kTitleColor), ui::ControlState::Disabled);
    auto white = plainBackground("#ffffff", frame.size, metrics_.cornerRadius);
    button->setBackgroundImage(white, ui::ControlState::Normal);
    button->setBackgroundImage(white, ui::ControlState::Disabled);
    button->setBackgroundImage(plainBackground(kSelectedColor, frame.size, metrics_.cornerRadius),
                               ui::ControlState::Selected);
    button->layer().setBorderColor(hexColor("#d2d2d2"));
    button->layer().setBorderWidth(borderWidth());
    button->layer().setCornerRadius(metrics_.cornerRadius);
    button->setEnabled(enabled);
    if (enabled) {
        sourceBtnArray_.push_back(button);
        WNSelectButton* raw = button.get();
        button->addTarget(
            this, [this, raw](ui::Control&) { sourceBtnDidClick(*raw); }, ui::ControlEvent::TouchUpInside);
    }
    allSourceButtons_.push_back(button);
    sourceView_->addSubview(button);
    return button;
}

void WNLiveActionDescView::markFirst(const std::shared_ptr<WNSelectButton>& button) {
    button->setSelected(true);
    button->layer().setBorderWidth(0);
    selectedBtnTag_ = static_cast<unsigned>(button->tag());
}

void WNLiveActionDescView::buildDescription() {
    descView_ = ui::make<ui::View>();
    descView_->setBackgroundColor(ui::Color::whiteColor());
    descView_->setHidden(isVs());
    addSubview(descView_);
    std::string text = match_ ? match_->stringValue("desc") : "";
    if (text.empty()) return;
    const Metrics& m = metrics_;
    double lineHeight = ui::hScale(0.5);
    descLine_ = ui::make<ui::View>();
    descLine_->setBackgroundColor(hexColor("#e7e7e7"));
    descView_->addSubview(descLine_);
    descLine_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerX().top().equalTo(0);
        make.width().equalTo(m.separatorWidth);
        make.height().equalTo(lineHeight);
    });
    descLabel_ = ui::make<WNPasteLabel>();
    descLabel_->setFont(ui::Font::systemFont(14));
    descLabel_->setTextColor(hexColor("#54555b"));
    descLabel_->setLineSpacing(8);
    descLabel_->setText(text);
    double labelHeight = descLabel_->suitSizeWidthWidth(m.descTextWidth).height;
    descView_->addSubview(descLabel_);
    auto line = descLine_;
    descLabel_->makeConstraints([&](ui::ConstraintMaker& make) {
        make.centerX().equalTo(0);
        make.top().equalTo(ui::bottomOf(line)).offset(m.descSpacing);
        make.width().equalTo(m.descTextWidth);
        make.height().equalTo(labelHeight);
    });
    descHeight_ = lineHeight + m.descSpacing + labelHeight;
}

void WNLiveActionDescView::applyHeaderRowRule() {
    headerRowShown_ = isVs() && !match_->isNil("gameFName") && equalsIgnoringCase(match_->gameFName(), "足球") &&
                      match_->liveStatus() != Match::kNotStarted;
    headerView_->setHidden(!headerRowShown_);
}

double WNLiveActionDescView::getTotalHeight() const {
    double total = sourceSize_.height + (isVs() ? WNLiveActionVsView::liveActionVsViewHeight() : descHeight_);
    if (headerRowShown_) total += WNLiveActionHeaderFooterView::heightForHeaderFooter();
    return total;
}

void WNLiveActionDescView::setBtnsSelected() {
    for (auto& button : sourceBtnArray_) {
        bool marked = static_cast<unsigned>(button->tag()) == selectedBtnTag_;
        button->setSelected(marked);
        button->layer().setBorderWidth(marked ? 0 : borderWidth());
    }
}

void WNLiveActionDescView::sourceBtnDidClick(WNSelectButton& button) {
    if (button.isSelected()) return;
    selectedBtnTag_ = static_cast<unsigned>(button.tag());
    setBtnsSelected();
    if (auto delegate = delegate_.lock()) delegate->changeSourceBtnDidClick(button);
}

void WNLiveActionDescView::setCurrentPlayerId(const std::optional<std::string>& playerId) {
    if (!playerId) return;
    currentPlayerId_ = playerId;
    const std::string& id = *playerId;
    int64_t s = state();
    if (s == Match::kEnded) {
        if (id == match_->vid())
            selectedBtnTag_ = kHighlightsTag;
        else if (id == match_->recordedId())
            selectedBtnTag_ = kRecordingTag;
    } else if ((s == Match::kLive || s == Match::kLiveAgain) && !id.empty()) {
        auto streams = match_->liveInfos();
        for (auto& button : sourceBtnArray_) {
            size_t index = static_cast<size_t>(button->tag() - kFirstLiveTag);
            if (index < streams.size() && streams[index]->liveId() == id) selectedBtnTag_ = button->tag();
        }
    }
    setBtnsSelected();
}

void WNLiveActionDescView::showRateWithHomePercent(double homePercent) {
    bool awayOnLeft = match_ && equalsIgnoringCase(match_->cName(), "NBA");
    vsView_->showPercentWithPercent(awayOnLeft ? 1 - homePercent : homePercent);
}

void WNLiveActionDescView::showRateWithVotes(int64_t homeTeamUp, int64_t guestTeamUp) {
    bool awayOnLeft = match_ && equalsIgnoringCase(match_->cName(), "NBA");
    if (awayOnLeft)
        vsView_->showPercentWithVotes(guestTeamUp, homeTeamUp);
    else
        vsView_->showPercentWithVotes(homeTeamUp, guestTeamUp);
}

void WNLiveActionDescView::refreshViewWithMatch(std::shared_ptr<Match> match) {
    match_ = std::move(match);
    if (!match_ || match_->matchId().empty() || !isVs()) return;
    vsView_->refreshView(match_);
    applyHeaderRowRule();
    setNeedsUpdateConstraints();
    setNeedsLayout();
    height_ = getTotalHeight();
}

void WNLiveActionDescView::updateConstraints() {
    ui::Size source = sourceSize_;
    sourceView_->remakeConstraints([source](ui::ConstraintMaker& make) {
        make.centerX().top().equalTo(0);
        make.size().equalTo(source);
    });
    double descHeight = descHeight_;
    auto sourceView = sourceView_;
    descView_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(0);
        make.top().equalTo(ui::bottomOf(sourceView));
        make.height().equalTo(descHeight);
    });
    double inset = metrics_.vsInset;
    double vsHeight = isVs() ? WNLiveActionVsView::liveActionVsViewHeight() : 0;
    vsView_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(ui::bottomOf(sourceView));
        make.left().equalTo(inset);
        make.right().equalTo(-inset);
        make.height().equalTo(vsHeight);
    });
    double rowHeight = headerRowShown_ ? WNLiveActionHeaderFooterView::heightForHeaderFooter() : 0;
    auto vsView = vsView_;
    headerView_->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(0);
        make.top().equalTo(ui::bottomOf(vsView));
        make.height().equalTo(rowHeight);
    });
    ui::View::updateConstraints();
}
