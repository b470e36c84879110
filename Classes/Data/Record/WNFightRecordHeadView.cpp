#include "Classes/Data/Record/WNFightRecordHeadView.h"

#include "Classes/Data/Record/WNFootballCensusHeaderView.h"
#include "Classes/Data/Record/WNFormHeaderView.h"
#include "Classes/Data/Record/WNRecordValue.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNActionTopTitleView.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

std::shared_ptr<ui::ImageView> makeBar(const char* image, int leftCap) {
    auto bar = ui::make<ui::ImageView>();
    auto picture = ui::Image::named(image);
    if (picture) bar->setImage(picture->stretchableImage(leftCap, 0));
    return bar;
}

std::shared_ptr<ui::Label> makeCount(const char* text) {
    auto label = ui::make<ui::Label>();
    label->setFont(ui::Font::systemFont(12));
    label->setTextColor(WNUtitiesMethod::colorWithHexColorString("#ffffff"));
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    label->setText(text);
    return label;
}

std::shared_ptr<ui::View> makeCircle(const char* border) {
    auto circle = ui::make<ui::View>();
    circle->setBackgroundColor(ui::Color::whiteColor());
    circle->layer().setCornerRadius(21);
    circle->layer().setBorderWidth(1.5);
    circle->layer().setBorderColor(WNUtitiesMethod::colorWithHexColorString(border));
    return circle;
}

void showLogo(const std::shared_ptr<ui::ImageView>& view, const std::shared_ptr<Team>& team) {
    UIImageViewWNWebCache::wn_setImageWithURL(view, team ? team->teamlogo() : std::string(), nullptr);
}

}  // namespace

WNFightRecordHeadView::WNFightRecordHeadView()
    : leftBarWidht_(ui::wScale(kFullLength) / 3), rightBarWidht_(ui::wScale(kFullLength) / 3) {
    censusHeaderView_ = ui::make<WNFootballCensusHeaderView>();
    censusHeaderView_->setContentString("前瞻");
    titleView_ = ui::make<WNActionTopTitleView>();
    titleView_->setTitleText("交战记录");
    contentView_ = ui::make<ui::View>();
    formHeaderView_ = ui::make<WNFormHeaderView>();
    formHeaderView_->setTitleArray({"主客场", "比赛日期", "比分", "赛事", "主客场"});
    addSubview(censusHeaderView_);
    addSubview(titleView_);
    addSubview(contentView_);
    addSubview(formHeaderView_);
    buildContent();
}

void WNFightRecordHeadView::buildContent() {
    leftSocreBar_ = makeBar("match_detail_image_red", 2);
    midSocreBar_ = makeBar("match_detail_image_yellow", 8);
    rightSocreBar_ = makeBar("match_detail_image_green", 8);
    leftSocreLabel_ = makeCount("0胜");
    midSocreLabel_ = makeCount("0平");
    rightSocreLabel_ = makeCount("0胜");
    leftIconHandView_ = makeCircle("#ff494c");
    rightconHandView_ = makeCircle("#58cea9");
    leftIconImage_ = ui::make<ui::ImageView>();
    rightIconImage_ = ui::make<ui::ImageView>();
    // Circles and logos come last so they lie over the bars' ends.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             leftSocreBar_, midSocreBar_, rightSocreBar_, leftSocreLabel_, midSocreLabel_, rightSocreLabel_,
             leftIconHandView_, leftIconImage_, rightconHandView_, rightIconImage_})
        contentView_->addSubview(view);
}

void WNFightRecordHeadView::setRecordData(nlohmann::json totals) {
    recordData_ = std::move(totals);
    showLogo(leftIconImage_, homeTeam_);
    showLogo(rightIconImage_, awayTeam_);
    using WNRecordValue::member;
    leftSocreLabel_->setText(WNRecordValue::countText(member(recordData_, "homeWin")) + "胜");
    midSocreLabel_->setText(WNRecordValue::countText(member(recordData_, "homeFlat")) + "平");
    rightSocreLabel_->setText(WNRecordValue::countText(member(recordData_, "awayWin")) + "胜");
    refreshBarState();
}

void WNFightRecordHeadView::refreshBarState() {
    using WNRecordValue::member;
    int64_t wins = WNRecordValue::integer(member(recordData_, "homeWin"));
    int64_t draws = WNRecordValue::integer(member(recordData_, "homeFlat"));
    int64_t losses = WNRecordValue::integer(member(recordData_, "awayWin"));
    int64_t total = wins + draws + losses;
    double full = ui::wScale(kFullLength);
    if (total != 0) {
        leftBarWidht_ = static_cast<double>(wins) / static_cast<double>(total) * full;
        rightBarWidht_ = static_cast<double>(losses) / static_cast<double>(total) * full;
    }
    for (double* length : {&leftBarWidht_, &rightBarWidht_}) {
        *length = std::max(*length, ui::wScale(kShortest));
        if (*length == full)
            *length = ui::wScale(kAllMeetings);
        else if (*length > ui::wScale(kLongestSide))
            *length = ui::wScale(kLongestSide);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

double WNFightRecordHeadView::midBarWidth() const { return ui::wScale(kFullLength) - leftBarWidht_ - rightBarWidht_; }

void WNFightRecordHeadView::setIsEmpty(bool empty) {
    isEmpty_ = empty;
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             titleView_, contentView_, leftIconHandView_, rightconHandView_, leftIconImage_, rightIconImage_,
             leftSocreBar_, midSocreBar_, rightSocreBar_, leftSocreLabel_, midSocreLabel_, rightSocreLabel_,
             formHeaderView_})
        view->setHidden(empty);
}

void WNFightRecordHeadView::layoutSubviews() {
    double inset = ui::wScale(35);
    double width = bounds().width(), inner = std::max(0.0, width - 2 * inset);
    double censusBottom = ui::hScale(51);
    censusHeaderView_->setFrame({0, 0, width, censusBottom});
    double titleTop = censusBottom - ui::hScale(18), titleHeight = ui::hScale(40.5);
    titleView_->setFrame({inset, titleTop, inner, titleHeight});
    double formTop = bounds().height() - ui::hScale(32);
    formHeaderView_->setFrame({inset, formTop, inner, ui::hScale(32)});
    double contentTop = titleTop + titleHeight / 2;
    contentView_->setFrame({inset, contentTop, inner, std::max(0.0, formTop - contentTop)});
    layoutContent();
}

void WNFightRecordHeadView::layoutContent() {
    ui::Rect all = contentView_->bounds();
    double centreX = all.width() / 2, centreY = all.height() / 2;
    double circle = ui::wScale(42), logo = ui::wScale(29);
    ui::Rect leftCircle{centreX - ui::wScale(130) - circle, centreY - circle / 2, circle, circle};
    ui::Rect rightCircle{centreX + ui::wScale(130), centreY - circle / 2, circle, circle};
    leftIconHandView_->setFrame(leftCircle);
    rightconHandView_->setFrame(rightCircle);
    double inLogo = (circle - logo) / 2;
    leftIconImage_->setFrame({leftCircle.origin.x + inLogo, leftCircle.origin.y + inLogo, logo, logo});
    rightIconImage_->setFrame({rightCircle.origin.x + inLogo, rightCircle.origin.y + inLogo, logo, logo});
    double barHeight = ui::hScale(15), barTop = centreY - barHeight / 2, gap = ui::wScale(2);
    double leftStart = leftCircle.origin.x + circle - ui::wScale(6);
    double rightEnd = rightCircle.origin.x + ui::wScale(6);
    ui::Rect left{leftStart, barTop, leftBarWidht_, barHeight};
    ui::Rect right{rightEnd - rightBarWidht_, barTop, rightBarWidht_, barHeight};
    double midStart = leftStart + leftBarWidht_ + gap;
    ui::Rect mid{midStart, barTop, std::max(0.0, right.origin.x - gap - midStart), barHeight};
    leftSocreBar_->setFrame(left);
    midSocreBar_->setFrame(mid);
    rightSocreBar_->setFrame(right);
    leftSocreLabel_->setFrame(left);
    midSocreLabel_->setFrame(mid);
    rightSocreLabel_->setFrame(right);
}
