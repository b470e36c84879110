#include "Classes/Helpers/Detail/WNTitleToolView.h"

#include "Classes/Helpers/Detail/WNTitleMoreView.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

WNTitleToolView::WNTitleToolView() {
    auto comment = WNCommentButton::buttonWithType(ui::ButtonType::Custom);
    comment->setImage(ui::Image::named("message_ic"), ui::ControlState::Normal);
    comment->addTarget(
        this, [this](ui::Control&) { commentButtonAction(); }, ui::ControlEvent::TouchUpInside);
    auto more = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    more->setImage(ui::Image::named("more_ic"), ui::ControlState::Normal);
    more->addTarget(
        this, [this](ui::Control&) { moreButtonAction(); }, ui::ControlEvent::TouchUpInside);
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(ui::Color::hex("#e7e7e7"));
    addSubview(comment);
    addSubview(line);
    addSubview(more);
    commentButton_ = comment;
    lineView_ = line;
    moreButton_ = more;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, kUINotificationForTouchEvent, nullptr, [this](const foundation::Notification& notification) {
            if (const auto* event = notification.info<const ui::Event*>("data"); event && *event)
                notificationTouchEvent(**event);
        });
}

WNTitleToolView::~WNTitleToolView() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

ui::Size WNTitleToolView::viewSize() {
    const auto comment = ui::Image::named("news_ic_comment_nor")->size();
    const auto more = ui::Image::named("more_ic")->size();
    return {ui::wScale(39 + 25 + 0.5 + 25 + 50) + comment.width + more.width,
            ui::hScale(16) + ui::hScale(12) + (comment.height + more.height) / 2};
}

void WNTitleToolView::setCommentCount(long count) {
    if (auto comment = commentButton_.lock()) comment->setCommentCount(count);
}

ui::Point WNTitleToolView::moreButtonBottom() const {
    auto more = moreButton_.lock();
    if (!more) return {};
    return {more->frame().minX() + more->frame().size.width / 2, more->frame().maxY()};
}

void WNTitleToolView::commentButtonAction() {
    if (auto host = delegate.lock()) host->titleToolCommentAction();
    WNAnalyticsService::appCommentClick();
}

void WNTitleToolView::moreButtonAction() {
    if (auto host = delegate.lock()) host->titleToolMoreAction(*this);
}

void WNTitleToolView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto comment = commentButton_.lock();
    auto line = lineView_.lock();
    auto more = moreButton_.lock();
    if (!comment || !line || !more) return;
    const auto size = bounds().size;
    const double commentImageHeight = ui::Image::named("message_ic")->size().height;
    const double moreImageHeight = ui::Image::named("more_ic")->size().height;
    // The comment button runs from 25w to the divider, the more button is as
    // large and stands 14w from the right edge; both reach the bottom.
    const double top = ui::hScale(16) - (moreImageHeight / 2 + ui::hScale(12) - commentImageHeight / 2);
    const double left = ui::wScale(25);
    const double lineWidth = ui::wScale(1);
    const double buttonWidth = (size.width - left - ui::wScale(14) - lineWidth) / 2;
    const double buttonHeight = size.height - top;
    comment->setFrame({left, top, buttonWidth, buttonHeight});
    line->setFrame({left + buttonWidth, top + (buttonHeight - ui::hScale(18)) / 2, lineWidth, ui::hScale(18)});
    more->setFrame({left + buttonWidth + lineWidth, size.height - buttonHeight, buttonWidth, buttonHeight});
}

void WNTitleToolView::notificationTouchEvent(const ui::Event& event) {
    const auto& touches = event.allTouches();
    if (touches.empty() || !touches.front()) return;
    const auto& touch = *touches.front();
    auto more = moreButton_.lock();
    // A touch on the more button toggles the pop-over through the host.
    if (more && more->bounds().contains(touch.locationInView(more.get()))) return;
    auto open = moreView.lock();
    if (!open) return;
    if (!open->bounds().contains(touch.locationInView(open.get()))) open->hideAnimationAfter(0);
}
