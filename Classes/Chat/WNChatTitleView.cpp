#include "Classes/Chat/WNChatTitleView.h"

#include "Classes/Chat/WNChatMeasures.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

using chatmeasures::H;
using chatmeasures::W;

WNChatTitleView::WNChatTitleView()
    : titleLabel_(std::make_shared<ui::Label>()),
      colorLine_(std::make_shared<ui::View>()),
      countLabel_(std::make_shared<ui::Label>()),
      bottomLine_(std::make_shared<ui::View>()) {
    titleLabel_->setText("聊天");
    titleLabel_->setFont(ui::Font::boldSystemFont(15));
    titleLabel_->setTextColor(ui::Color::hex("#333333"));
    colorLine_->setBackgroundColor(ui::Color::hex("#00cfd1"));
    countLabel_->setText("共0人");
    countLabel_->setFont(ui::Font::systemFont(13));
    countLabel_->setTextColor(ui::Color::hex("#666666"));
    bottomLine_->setBackgroundColor(ui::Color::hex("#d2d2d2"));
    for (const auto& view : {std::static_pointer_cast<ui::View>(titleLabel_), colorLine_,
                             std::static_pointer_cast<ui::View>(countLabel_), bottomLine_})
        addSubview(view);
}

void WNChatTitleView::setIsComment(bool isComment) {
    isComment_ = isComment;
    titleLabel_->setText("评论");
    showCount("共0条");
}

void WNChatTitleView::setCommentCount(long count) {
    commentCount_ = count;
    showCount("共" + std::to_string(count) + "条");
}

void WNChatTitleView::setUserNumber(long count) {
    userNumber_ = count;
    showCount("共" + std::to_string(count) + "人");
}

// The count label is measured anew at once, so it grows and shrinks with
// the number's digits.
void WNChatTitleView::showCount(const std::string& text) {
    countLabel_->setText(text);
    setNeedsLayout();
    layoutIfNeeded();
}

void WNChatTitleView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size size = bounds().size;
    colorLine_->setFrame({W(12), (size.height - H(20)) / 2, W(3), H(20)});
    const ui::Size title = ui::TextMeasurer::measure(titleLabel_->text(), titleLabel_->font());
    titleLabel_->setFrame(
        {colorLine_->frame().maxX() + W(10), (size.height - title.height) / 2, title.width, title.height});
    const ui::Size count = ui::TextMeasurer::measure(countLabel_->text(), countLabel_->font());
    countLabel_->setFrame(
        {titleLabel_->frame().maxX() + W(10), (size.height - count.height) / 2, count.width, count.height});
    bottomLine_->setFrame({0, size.height - H(0.5), size.width, H(0.5)});
}
