#include "Classes/Comment/WNCommentHeaderView.h"

#include "Classes/Comment/WNCommentMeasures.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"

using commentmeasures::H;
using commentmeasures::W;

WNCommentHeaderView::WNCommentHeaderView(bool showHeader, double width) {
    setFrame({0, 0, width, 0});
    if (showHeader) build(width);
}

void WNCommentHeaderView::build(double width) {
    auto line = std::make_shared<ui::View>(ui::Rect{0, H(15) - H(7), width, H(0.5)});
    line->setBackgroundColor(ui::Color::hex("e7e7e7"));
    addSubview(line);
    topLine_ = line;

    const double barY = line->frame().origin.y + H(0.5) + H(15);
    auto bar = std::make_shared<ui::View>(ui::Rect{0, barY, W(3), H(20)});
    bar->setBackgroundColor(ui::Color::hex("#00cfd1"));
    addSubview(bar);

    auto title = std::make_shared<ui::Label>();
    title->setText("精彩评论");
    title->setFont(ui::Font::boldSystemFont(15));
    title->setTextColor(ui::Color::hex("#363636"));
    title->sizeToFit();
    title->setFrame({W(3) + W(10), barY, title->frame().size.width, title->frame().size.height});
    addSubview(title);

    auto count = std::make_shared<ui::Label>();
    count->setFont(ui::Font::named("PingFangSC-Regular", 13));
    count->setTextColor(ui::Color::hex("#666666"));
    addSubview(count);
    commentCountLabel_ = count;
    setCommentCount(0);
    count->setCenter({title->frame().maxX() + W(10) + count->frame().size.width / 2, title->center().y});

    setFrame({0, 0, width, barY + H(20)});
}

void WNCommentHeaderView::setCommentCount(long count) {
    auto label = commentCountLabel_.lock();
    if (!label) return;
    const double left = label->frame().origin.x;
    label->setText("共" + std::to_string(count) + "条");
    label->sizeToFit();
    auto frame = label->frame();
    frame.origin.x = left;
    label->setFrame(frame);
}
