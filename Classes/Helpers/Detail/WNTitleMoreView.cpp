#include "Classes/Helpers/Detail/WNTitleMoreView.h"

#include "Classes/Base/WNViewController.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {

constexpr double kFavouriteHideDelay = 0.5;
constexpr double kActionHideDelay = 1.0;

std::shared_ptr<ui::Button> imageButton(const char* normal, const char* second, unsigned secondState) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setImage(ui::Image::named(normal), ui::ControlState::Normal);
    if (second) button->setImage(ui::Image::named(second), secondState);
    return button;
}

std::shared_ptr<ui::View> divider() {
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(ui::Color::hex("#e7e7e7").withAlpha(0.5));
    return line;
}

}  // namespace

WNTitleMoreView::WNTitleMoreView(std::weak_ptr<WNFavouriteRecord> object, int type, std::weak_ptr<ui::View> showTipView)
    : object_(std::move(object)), type_(type), showTipView_(std::move(showTipView)) {
    buildContent();
    foundation::NotificationCenter::defaultCenter().addObserver(this, kFontChangeNotification, nullptr,
                                                                [this](const auto&) { notificationOfChangeFont(); });
}

WNTitleMoreView::~WNTitleMoreView() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

void WNTitleMoreView::buildContent() {
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("ic_bg")->resizableImage({25, 1, 0, 0}));
    background->setAlpha(0.9);
    addSubview(background);
    backgroundView_ = background;

    auto share = imageButton("ic_album_share", "ic_album_share_press", ui::ControlState::Highlighted);
    share->addTarget(
        this, [this](ui::Control&) { shareBtnClick(); }, ui::ControlEvent::TouchUpInside);
    auto like = imageButton("ic_album_collection_normal", "ic_album_collection_selected", ui::ControlState::Selected);
    like->setImage(ui::Image::named("ic_album_collection_press"), ui::ControlState::Highlighted);
    like->addTarget(
        this, [this](ui::Control& sender) { addFavourite(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);
    auto record = object_.lock();
    like->setSelected(record && record->isCollected());
    auto font = imageButton("sizechange_ic", "sizechange_big_ic", ui::ControlState::Selected);
    font->addTarget(
        this, [this](ui::Control& sender) { changeFont(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);
    font->setSelected(WNViewController::readDetailFont() == "large");
    auto first = divider(), second = divider();
    for (const auto& view : {std::static_pointer_cast<ui::View>(share), first, std::static_pointer_cast<ui::View>(like),
                             second, std::static_pointer_cast<ui::View>(font)})
        addSubview(view);
    shareButton_ = share;
    likeButton_ = like;
    fontButton_ = font;
    line1_ = first;
    line2_ = second;
}

void WNTitleMoreView::layoutSubviews() {
    ui::View::layoutSubviews();
    const auto size = bounds().size;
    if (auto background = backgroundView_.lock()) background->setFrame({0, 0, size.width, size.height});
    // Three equal buttons with two hairlines between them.
    const double buttonWidth = (size.width - 2 * 0.5) / 3;
    const double buttonHeight = size.height - kPointerHeight;
    const double lineY = kPointerHeight + (buttonHeight - 18) / 2;
    double x = 0;
    auto place = [&](const std::shared_ptr<ui::View>& view, double width, double y, double height) {
        if (view) view->setFrame({x, y, width, height});
        x += width;
    };
    place(shareButton_.lock(), buttonWidth, kPointerHeight, buttonHeight);
    place(line1_.lock(), 0.5, lineY, 18);
    place(likeButton_.lock(), buttonWidth, kPointerHeight, buttonHeight);
    place(line2_.lock(), 0.5, lineY, 18);
    place(fontButton_.lock(), buttonWidth, kPointerHeight, buttonHeight);
}

ui::AffineTransform WNTitleMoreView::collapsedTransform() const {
    return shownTransform_.translated(50, -33.5).scaled(0.00001, 0.00001);
}

void WNTitleMoreView::showAnimationSourcePoine(ui::Point source, ui::View& container) {
    setFrame({source.x - 142, source.y, kWidth, kHeight});
    shownTransform_ = transform();
    setTransform(collapsedTransform());
    container.addSubview(shared_from_this());
    ui::View::animate(kAnimationDuration, [this] { setTransform(ui::AffineTransform::identity()); });
}

void WNTitleMoreView::hideAnimationAfter(double delay) {
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    auto hide = [weakSelf] {
        auto self = std::static_pointer_cast<WNTitleMoreView>(weakSelf.lock());
        if (!self) return;
        ui::View::animate(
            kAnimationDuration, [self] { self->setTransform(self->collapsedTransform()); },
            [weakSelf](bool) {
                if (auto view = weakSelf.lock()) view->removeFromSuperview();
            });
    };
    if (delay <= 0)
        foundation::dispatchMain(hide);
    else
        foundation::dispatchAfter(delay, hide);
}

void WNTitleMoreView::shareBtnClick() {
    if (auto host = delegate.lock()) host->titleMoreViewShareBtnClick();
    hideAnimationAfter(kActionHideDelay);
}

void WNTitleMoreView::changeFont(ui::Button& button) {
    WNViewController::toggleDetailFont(button);
    hideAnimationAfter(kActionHideDelay);
}

void WNTitleMoreView::notificationOfChangeFont() {
    if (auto font = fontButton_.lock()) font->setSelected(WNViewController::readDetailFont() == "large");
}

void WNTitleMoreView::showTip(const char* text) {
    if (auto view = showTipView_.lock()) TipTool::showTipText(text, view);
}

void WNTitleMoreView::addFavourite(ui::Button& button) {
    button.setSelected(!button.isSelected());
    const bool adding = button.isSelected();
    if (auto record = object_.lock()) {
        const auto kind = record->favouriteKind();
        const auto id = record->favouriteId();
        // The save may end after the pop-over has closed; its outcome is still
        // shown and reported, so the completion keeps the pop-over alive.
        auto self = std::static_pointer_cast<WNTitleMoreView>(shared_from_this());
        auto saved = [self, kind, id, adding](bool success) { self->favouriteSaved(kind, id, adding, success); };
        if (adding)
            record->subscribe(type_, saved);
        else
            record->unsubscribe(saved);
    }
    foundation::NotificationCenter::defaultCenter().post(kEditOrderAndCollect);
    hideAnimationAfter(kFavouriteHideDelay);
}

void WNTitleMoreView::favouriteSaved(WNFavouriteRecord::Kind kind, const std::string& id, bool adding, bool success) {
    if (!success) {
        if (auto like = likeButton_.lock()) like->setSelected(!adding);
        showTip(adding ? "收藏失败" : "取消收藏失败");
        return;
    }
    showTip(adding ? "收藏成功" : "取消收藏成功");
    const bool isNews = kind == WNFavouriteRecord::Kind::News;
    if (isNews) {
        if (auto host = delegate.lock()) host->titleMoreViewCollectBtnClick(adding);
    }
    if (isNews && adding && type_ == 1) WNAnalyticsService::appAlbumFavorite(id);
    if (isNews && adding && type_ == 0) WNAnalyticsService::appNewsFavorite(id);
    if (!isNews) adding ? WNAnalyticsService::appTopicsFavorite(id) : WNAnalyticsService::appFavoriteTopicsDelate(id);
}
