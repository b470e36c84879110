#include "Classes/Topic/WNTopicDetailDescView.h"

#include <cmath>

#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/News/WNNewsMeasures.h"
#include "NetworkService/Model/TopicDetail.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

std::shared_ptr<WNTopicDetailDescView> WNTopicDetailDescView::create(const std::shared_ptr<TopicDetail>& topic,
                                                                     bool isPushed) {
    auto view = std::make_shared<WNTopicDetailDescView>(isPushed);
    view->addDescribeViewWithTopic(topic.get());
    return view;
}

WNTopicDetailDescView::WNTopicDetailDescView(bool isPushed) : isPushed_(isPushed) {
    width_ = isPushed ? WNNewsMeasures::screenWidth() : WNNewsMeasures::paneWidth();
    contentLeftMarin_ = ui::wScale(isPushed ? 155 : 20);
    contentWidth_ = width_ - 2 * contentLeftMarin_;
}

void WNTopicDetailDescView::addDescribeViewWithTopic(const TopicDetail* topic) {
    double y = ui::hScale(isPushed_ ? 20 : 10);
    std::string desc = topic ? topic->desc() : std::string();
    if (!desc.empty()) {
        ui::Font font = ui::Font::systemFont(WNNewsMeasures::detailFontSize(isPushed_));
        descLabel_ = std::make_shared<WNPasteLabel>();
        descLabel_->setFont(font);
        descLabel_->setTextColor(hexColor("#54555b"));
        descLabel_->setLineSpacing(ui::hScale(isPushed_ ? 14 : 4));
        descLabel_->setTextAlignment(ui::TextAlignment::Justified);
        descLabel_->setText(desc);
        ui::Size size = descLabel_->sizeThatFits({contentWidth_, 1e9});
        descLabel_->setFrame({contentLeftMarin_, y, std::ceil(size.width), std::ceil(size.height)});
        addSubview(descLabel_);
        y += std::ceil(size.height) + ui::hScale(20);
    }
    auto rule = std::make_shared<ui::View>(ui::Rect{contentLeftMarin_, y, contentWidth_, ui::hScale(0.5)});
    rule->setBackgroundColor(hexColor("#e7e7e7"));
    addSubview(rule);
    y += ui::hScale(0.5);
    auto heading = std::make_shared<ui::View>(ui::Rect{contentLeftMarin_, y, contentWidth_, ui::hScale(50)});
    heading->setBackgroundColor(ui::Color::whiteColor());
    double barTop = ui::hScale(15);
    auto bar = std::make_shared<ui::View>(ui::Rect{0, barTop, ui::wScale(3), ui::hScale(20)});
    bar->setBackgroundColor(hexColor("#00cfd1"));
    heading->addSubview(bar);
    auto label = std::make_shared<ui::Label>();
    label->setText(kHeading);
    label->setFont(ui::Font::boldSystemFont(15));
    label->setTextColor(hexColor("#363636"));
    ui::Size size = label->sizeThatFits({0, 0});
    label->setFrame({ui::wScale(3) + ui::wScale(10), barTop, size.width, size.height});
    heading->addSubview(label);
    addSubview(heading);
    y += ui::hScale(50);
    height_ = y;
    setFrame({0, 0, width_, height_});
}
