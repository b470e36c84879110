#include "Classes/Data/Squads/WNFootballSquadsButtonView.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {

constexpr const char* kAccent = "#00cfd1";
constexpr const char* kPlain = "#ffffff";

ui::Color hex(const char* text) { return WNUtitiesMethod::colorWithHexColorString(text); }

}  // namespace

WNFootballSquadsButtonView::WNFootballSquadsButtonView(const ui::Rect& frame) : ui::View(frame) {
    layer().setCornerRadius(2);
    layer().setBorderWidth(0.5);
    layer().setBorderColor(hex(kAccent));
    setClipsToBounds(true);
    addSegment(leftSquadButton_, leftSquadLabel_, "测试队1");
    addSegment(rightSquadButton_, rightSquadLabel_, "测试队2");
    leftSquadButton_->setSelected(true);
    paint(*leftSquadButton_, *leftSquadLabel_);
    paint(*rightSquadButton_, *rightSquadLabel_);
    layoutSubviews();
}

void WNFootballSquadsButtonView::addSegment(std::shared_ptr<ui::Button>& button, std::shared_ptr<ui::Label>& label,
                                            const char* title) {
    button = ui::make<ui::Button>(ui::ButtonType::Custom);
    label = ui::make<ui::Label>();
    label->setText(title);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFont(14));
    button->addSubview(label);
    button->addTarget(
        this, [this](ui::Control& sender) { select(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);
    addSubview(button);
}

void WNFootballSquadsButtonView::select(ui::Button& button) {
    if (button.isSelected()) return;
    leftSquadButton_->setSelected(&button == leftSquadButton_.get());
    rightSquadButton_->setSelected(&button == rightSquadButton_.get());
    paint(*leftSquadButton_, *leftSquadLabel_);
    paint(*rightSquadButton_, *rightSquadLabel_);
}

// The selected half is filled with the accent and names its team in white;
// the other is white with accent text.
void WNFootballSquadsButtonView::paint(ui::Button& button, ui::Label& label) {
    button.setBackgroundColor(hex(button.isSelected() ? kAccent : kPlain));
    label.setTextColor(hex(button.isSelected() ? kPlain : kAccent));
}

void WNFootballSquadsButtonView::setSquadsName(std::map<std::string, std::string> names) {
    squadsName_ = std::move(names);
    auto named = [this](const char* key) {
        auto it = squadsName_.find(key);
        return it == squadsName_.end() ? std::string() : it->second;
    };
    leftSquadLabel_->setText(named("left"));
    rightSquadLabel_->setText(named("right"));
}

void WNFootballSquadsButtonView::layoutSubviews() {
    ui::View::layoutSubviews();
    ui::Rect area = bounds();
    double half = area.width() / 2;
    leftSquadButton_->setFrame({0, 0, half, area.height()});
    rightSquadButton_->setFrame({half, 0, area.width() - half, area.height()});
    leftSquadLabel_->setFrame(leftSquadButton_->bounds());
    rightSquadLabel_->setFrame(rightSquadButton_->bounds());
}
