#include "Classes/Chat/WNChatTitleView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

namespace {
constexpr double kSideMargin = 12;
constexpr double kColorLineHeight = 2;
}  // namespace

WNChatTitleView::WNChatTitleView()
    : titleLabel_(std::make_shared<ui::Label>()), colorLine_(std::make_shared<ui::View>()),
      countLabel_(std::make_shared<ui::Label>()), bottomLine_(std::make_shared<ui::View>()) {
    setBackgroundColor(ui::Color::whiteColor());
    titleLabel_->setText("聊天");
    titleLabel_->setFont(ui::Font::systemFont(15));
    titleLabel_->setTextColor(ui::Color::hex("#333333"));
    colorLine_->setBackgroundColor(ui::Color::hex("#00cfd1"));
    countLabel_->setText("共0人");
    countLabel_->setFont(ui::Font::systemFont(13));
    countLabel_->setTextColor(ui::Color::hex("#666666"));
    countLabel_->setTextAlignment(ui::TextAlignment::Right);
    bottomLine_->setBackgroundColor(ui::Color::hex("#d2d2d2"));
    for (const auto& view : {std::static_pointer_cast<ui::View>(titleLabel_), colorLine_,
                             std::static_pointer_cast<ui::View>(countLabel_), bottomLine_})
        addSubview(view);
}

void WNChatTitleView::setIsComment(bool isComment) {
    isComment_ = isComment;
    titleLabel_->setText(isComment ? "评论" : "聊天");
    countLabel_->setText(isComment ? "共0条" : "共0人");
    setNeedsLayout();
}

void WNChatTitleView::setCommentCount(long count) {
    commentCount_ = count;
    countLabel_->setText("共" + std::to_string(count) + "条");
    setNeedsLayout();
    layoutIfNeeded();
}

void WNChatTitleView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    const ui::Size title = ui::TextMeasurer::measure(titleLabel_->text(), titleLabel_->font());
    titleLabel_->setFrame({kSideMargin, (size.height - title.height) / 2, title.width, title.height});
    colorLine_->setFrame({kSideMargin, size.height - kColorLineHeight, title.width, kColorLineHeight});
    const ui::Size count = ui::TextMeasurer::measure(countLabel_->text(), countLabel_->font());
    countLabel_->setFrame({size.width - kSideMargin - count.width, (size.height - count.height) / 2, count.width,
                           count.height});
    bottomLine_->setFrame({0, size.height - 0.5, size.width, 0.5});
}
