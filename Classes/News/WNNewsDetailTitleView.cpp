#include "Classes/News/WNNewsDetailTitleView.h"

#include <cmath>

#include "Classes/Base/WNViewController.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/News/WNNewsMeasures.h"
#include "NetworkService/Model/News.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<WNNewsDetailTitleView> WNNewsDetailTitleView::create(std::shared_ptr<News> news, bool isPushed) {
    auto view = std::make_shared<WNNewsDetailTitleView>(std::move(news), isPushed);
    view->addTitleView();
    return view;
}

WNNewsDetailTitleView::WNNewsDetailTitleView(std::shared_ptr<News> news, bool isPushed)
    : news_(std::move(news)), isPushed_(isPushed), titleFont_(ui::Font::boldSystemFont(isPushed ? 20 : 16)) {
    width_ = isPushed ? WNNewsMeasures::screenWidth() : WNNewsMeasures::paneWidth();
    if (isPushed) {
        contentWidth_ = ui::wScale(714);
        contentLeftMargin_ = (width_ - contentWidth_) / 2;
    } else {
        contentLeftMargin_ = ui::wScale(20);
        contentWidth_ = width_ - 2 * contentLeftMargin_;
    }
    titleTopMargin_ = ui::hScale(isPushed ? 38 : 17);
    titleBottomMargin_ = ui::hScale(isPushed ? 17 : 10);
    timeBottomMargin_ = ui::hScale(isPushed ? 21 : 10);
    titleWidth_ = isPushed ? contentWidth_ : contentWidth_ - WNTitleToolView::viewSize().width;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kFontChangeNotification, nullptr,
        [this](const foundation::Notification&) { notificationOfChangeFont(); });
}

WNNewsDetailTitleView::~WNNewsDetailTitleView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void WNNewsDetailTitleView::addTitleView() {
    double y = titleTopMargin_;
    std::string title = news_ ? news_->name() : std::string();
    ui::Size titleSize = WNUtitiesMethod::sizeForString(title, titleFont_, {titleWidth_, std::pow(2.0, 63)});
    auto titleLabel = std::make_shared<ui::Label>(
        ui::Rect{contentLeftMargin_, y, std::ceil(titleSize.width), std::ceil(titleSize.height)});
    titleLabel->setNumberOfLines(0);
    titleLabel->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    titleLabel->setFont(titleFont_);
    titleLabel->setTextColor(hexColor("#363636"));
    titleLabel->setText(title);
    addSubview(titleLabel);
    titleLabel_ = titleLabel;
    if (!isPushed_) {
        auto tool = std::make_shared<WNTitleToolView>();
        ui::Size size = WNTitleToolView::viewSize();
        tool->setFrame({width_ - size.width, 0, size.width, size.height});
        tool->delegate = self();
        addSubview(tool);
        toolView_ = tool;
    }
    y += std::ceil(titleSize.height);
    titleHeight_ = y;
    y += titleBottomMargin_;

    std::string time =
        WNUtitiesMethod::formatterDateString(news_ ? news_->createTime() : std::string(), "yyyyMMddHHmmss",
                                             isPushed_ ? "yyyy-MM-dd HH:mm" : "MM月dd日 HH:mm");
    std::string source = news_ ? news_->source() : std::string();
    std::string line = source.empty() ? time : time + "   来源：" + source;
    ui::Font timeFont = ui::Font::systemFont(12);
    ui::Size lineSize = WNUtitiesMethod::sizeForString(line, timeFont, {titleWidth_, std::pow(2.0, 63)});
    auto timeLabel = std::make_shared<ui::Label>(
        ui::Rect{contentLeftMargin_, y, std::ceil(lineSize.width), std::ceil(lineSize.height)});
    timeLabel->setFont(timeFont);
    timeLabel->setTextColor(hexColor("#a2a6b2"));
    timeLabel->setText(line);
    addSubview(timeLabel);
    timeLabel_ = timeLabel;
    y += std::ceil(lineSize.height) + timeBottomMargin_;
    if (isPushed_) {
        double hairline = ui::wScale(0.5);
        auto rule =
            std::make_shared<ui::View>(ui::Rect{contentLeftMargin_, y, width_ - 2 * contentLeftMargin_, hairline});
        rule->setBackgroundColor(hexColor("#e7e7e7"));
        addSubview(rule);
        lineView_ = rule;
        y += hairline;
    }
    height_ = y + ui::wScale(10);
}

std::shared_ptr<WNNewsDetailTitleView> WNNewsDetailTitleView::self() {
    return std::static_pointer_cast<WNNewsDetailTitleView>(shared_from_this());
}

void WNNewsDetailTitleView::setCommentCount(long count) {
    if (auto tool = toolView()) tool->setCommentCount(count);
}

void WNNewsDetailTitleView::titleToolCommentAction() {
    if (auto target = deletate.lock()) target->commentBtnDidClick();
}

void WNNewsDetailTitleView::titleToolMoreAction(WNTitleToolView& toolView) {
    if (auto shown = moreView()) {
        shown->hideAnimationAfter(0);
        toolView.moreView.reset();
        moreView_.reset();
        return;
    }
    auto more = std::make_shared<WNTitleMoreView>(news_, static_cast<int>(News::kCollectNews), shared_from_this());
    more->delegate = self();
    moreView_ = more;
    toolView.moreView = more;
    if (ui::View* container = superview()) {
        ui::Point source = toolView.convertPointTo(toolView.moreButtonBottom(), container);
        more->showAnimationSourcePoine(source, *container);
    }
}

void WNNewsDetailTitleView::titleMoreViewShareBtnClick() {
    if (auto target = deletate.lock()) target->shareBtnDidClick();
}

void WNNewsDetailTitleView::notificationOfChangeFont() {
    if (auto target = deletate.lock()) target->changeFontBtnDidClick();
}
