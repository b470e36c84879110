#include "Classes/Album/WNAlbumImagesToolView.h"

#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/Views/WNCommentButton.h"
#include "NetworkService/Model/News.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace {

void styleToolButton(ui::Button& button, const char* normal, const char* pressed) {
    button.setImage(ui::Image::named(normal), ui::ControlState::Normal);
    button.setImage(ui::Image::named(pressed), ui::ControlState::Highlighted);
    const double inset = WNAlbumImagesToolView::kImageInset;
    button.setImageEdgeInsets({inset, inset, inset, inset});
}

}  // namespace

WNAlbumImagesToolView::WNAlbumImagesToolView() {
    commentButton_ = WNCommentButton::buttonWithType(ui::ButtonType::Custom);
    styleToolButton(*commentButton_, "news_ic_commentwhite_nor", "news_ic_comment_press1");
    commentButton_->addTarget(
        this, [this](ui::Control&) { commentAction(); }, ui::ControlEvent::TouchUpInside);
    addSubview(commentButton_);

    shareButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    styleToolButton(*shareButton_, "ic_album_share", "ic_album_share_press");
    shareButton_->addTarget(
        this, [this](ui::Control&) { shareAction(); }, ui::ControlEvent::TouchUpInside);
    addSubview(shareButton_);

    collectButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    styleToolButton(*collectButton_, "ic_album_collection_normal", "ic_album_collection_press");
    collectButton_->setImage(ui::Image::named("ic_album_collection_selected"), ui::ControlState::Selected);
    collectButton_->addTarget(
        this, [this](ui::Control& sender) { collectAction(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);
    addSubview(collectButton_);
    setNeedsLayout();
}

// From the right: collect, a gap, share (one point higher), a gap, comment.
void WNAlbumImagesToolView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    const double width = ui::wScale(kButtonWidth);
    const double gap = ui::wScale(kButtonGap);
    ui::Rect collect{size.width - width, 0, width, size.height};
    collectButton_->setFrame(collect);
    ui::Rect share{collect.origin.x - gap - width, collect.origin.y - ui::hScale(1), width, size.height};
    shareButton_->setFrame(share);
    commentButton_->setFrame({share.origin.x - gap - width, collect.origin.y, width, size.height});
}

void WNAlbumImagesToolView::setAlbum(std::shared_ptr<News> album) {
    album_ = std::move(album);
    collectButton_->setSelected(album_ && album_->isCollected());
}

void WNAlbumImagesToolView::commentAction() {
    if (actionDelegate) actionDelegate->commentAction();
}

void WNAlbumImagesToolView::shareAction() {
    if (actionDelegate) actionDelegate->shareAction();
}

void WNAlbumImagesToolView::collectAction(ui::Button& button) {
    if (!album_) return;
    const bool nowCollected = !button.isSelected();
    button.setSelected(nowCollected);
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto saved = [weak, nowCollected](bool success) {
        if (auto bar = std::static_pointer_cast<WNAlbumImagesToolView>(weak.lock()))
            bar->collectSaved(nowCollected, success);
    };
    if (nowCollected)
        News::subscribeToNews(album_, News::kCollectAlbum, saved);
    else
        News::unsubscribeToNews(album_, saved);
}

void WNAlbumImagesToolView::collectSaved(bool nowCollected, bool success) {
    if (!success) collectButton_->setSelected(!nowCollected);
    if (nowCollected)
        showTip(success ? kCollectedTip : kCollectFailedTip);
    else
        showTip(success ? kUncollectedTip : kUncollectFailedTip);
}

void WNAlbumImagesToolView::showTip(const char* text) {
    if (ui::View* host = superview()) TipTool::showTipText(text, host->shared_from_this());
}
