#include "Classes/Mine/Collection/WNHeaderReusableView.h"

#include <cmath>
#include <limits>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// A text's size on one line, however long.
ui::Size oneLineSize(const std::string& text, const ui::Font& font) {
    constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    return WNUtitiesMethod::sizeForString(text, font, {kUnbounded, kUnbounded});
}
ui::Font headerNameFont() { return ui::Font::systemFont(15); }
double headerLineHeight15() { return headerNameFont().lineHeight(); }
double headerTextWidth(const std::string& text, const ui::Font& font) { return oneLineSize(text, font).width; }
// The gap between a button's image and its title.
double headerButtonGap() { return ui::wScale(8); }
double headerButtonWidth() {
    auto image = ui::Image::named("mine_ic_delete");
    return headerButtonGap() + headerTextWidth("删除", headerNameFont()) + (image ? image->size().width : 0);
}
double headerButtonHeight() { return oneLineSize("删除", headerNameFont()).height; }
double headerBarX() { return std::trunc(ui::wScale(20)); }
// The row of bar, name, count and buttons sits one line above the header's bottom.
double headerRowTop(int section) {
    return section == 0
               ? ui::hScale(35)
               : (headerLineHeight15() + 65) * ui::Screen::main().bounds().size.height / 768 - headerLineHeight15();
}

}  // namespace

WNHeaderReusableView::WNHeaderReusableView(std::string reuseIdentifier)
    : ui::CollectionViewReusableView(std::move(reuseIdentifier)) {
    setFrame({{0, 0}, headerSize(0)});
    loadLine();
    loadButton();
    loadName();
}

ui::Size WNHeaderReusableView::headerSize(int section) {
    double height =
        section == 0 ? ui::hScale(35) + headerLineHeight15()
                     : static_cast<float>((headerLineHeight15() + 65) * ui::Screen::main().bounds().size.height / 768);
    return {ui::wScale(724), height};
}

void WNHeaderReusableView::loadLine() {
    lineLabel = std::make_shared<ui::View>(ui::Rect{headerBarX(), 0, 3, std::trunc(headerLineHeight15())});
    lineLabel->setBackgroundColor(ui::Color::rgb(0, 207, 209));
    addSubview(lineLabel);
}

std::shared_ptr<ui::Button> WNHeaderReusableView::makeButton(const std::string& title, double x) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setFrame({x, 0, headerButtonWidth(), headerButtonHeight()});
    button->setTitle(title);
    button->titleLabel()->setFont(headerNameFont());
    button->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    button->setTitleEdgeInsets({0, headerButtonGap(), 0, 0});
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button->setClipsToBounds(true);
    addSubview(button);
    return button;
}

void WNHeaderReusableView::loadButton() {
    double editX = ui::wScale(724) - headerBarX() - headerButtonWidth();
    editButton = makeButton("删除", editX);
    editButton->setImage(ui::Image::named("mine_ic_delete"), ui::ControlState::Normal);
    editButton->setImage(ui::Image::named("mine_ic_delete_press"), ui::ControlState::Selected);
    editButton->setTitleColor(ui::Color::rgb(51, 51, 51), ui::ControlState::Normal);
    editButton->setTitleColor(ui::Color::rgb(162, 166, 180), ui::ControlState::Disabled);
    editButton->addTarget(
        this, [this](ui::Control&) { editButtonClickOnHeader(); }, ui::ControlEvent::TouchUpInside);

    emptyButton = makeButton("清空", editX - headerButtonWidth() - ui::wScale(45));
    emptyButton->setImage(ui::Image::named("mine_ic_delete"), ui::ControlState::Normal);
    emptyButton->setImage(ui::Image::named("mine_ic_delete_press"), ui::ControlState::Highlighted);
    emptyButton->setTitleColor(hexColor("#333333"), ui::ControlState::Normal);
    emptyButton->setTitleColor(hexColor("#333333"), ui::ControlState::Highlighted);
    emptyButton->addTarget(
        this, [this](ui::Control&) { emptyButtonClickOnHeader(); }, ui::ControlEvent::TouchUpInside);
    emptyButton->setHidden(true);
}

void WNHeaderReusableView::loadName() {
    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setFrame({std::trunc(headerBarX() + 3 + ui::wScale(10)), 0, 0, headerLineHeight15()});
    nameLabel->setFont(headerNameFont());
    nameLabel->setTextColor(ui::Color::rgb(54, 54, 54));
    nameLabel->setTextAlignment(ui::TextAlignment::Left);
    nameLabel->setBackgroundColor(ui::Color::clearColor());
    addSubview(nameLabel);

    numberLabel = std::make_shared<ui::Label>();
    numberLabel->setFrame({0, 0, headerTextWidth("（ 100 ）", headerNameFont()), headerLineHeight15()});
    numberLabel->setFont(ui::Font::systemFont(12));
    numberLabel->setTextColor(ui::Color::rgb(162, 166, 178));
    numberLabel->setTextAlignment(ui::TextAlignment::Left);
    numberLabel->setBackgroundColor(ui::Color::clearColor());
    addSubview(numberLabel);
}

void WNHeaderReusableView::loadComponentsFrame(const ui::IndexPath& path, int type) {
    double y0 = headerRowTop(path.section);
    auto move = [y0](ui::View& view, double dy = 0) {
        ui::Rect frame = view.frame();
        frame.origin.y = y0 + dy;
        view.setFrame(frame);
    };
    move(*lineLabel, 2);
    move(*editButton);
    move(*emptyButton);
    ui::Rect name = nameLabel->frame();
    name.origin.y = y0;
    name.size.width = headerTextWidth(type == kTypeFavourites ? "新闻" : "已结束", headerNameFont());
    nameLabel->setFrame(name);
    ui::Rect number = numberLabel->frame();
    number.origin = {name.origin.x + name.size.width + ui::wScale(5), y0};
    numberLabel->setFrame(number);
}

void WNHeaderReusableView::changeEditButtonTittle(bool edit) {
    editButton->setTitle(edit ? "完成" : "删除");
    editButton->setImage(ui::Image::named(edit ? "mine_ic_finish" : "mine_ic_delete"), ui::ControlState::Normal);
    editButton->setImage(ui::Image::named(edit ? "mine_ic_finish_press" : "mine_ic_delete_press"),
                         ui::ControlState::Highlighted);
    emptyButton->setHidden(!edit);
}

void WNHeaderReusableView::changeEditButtonEnabled(bool enabled) {
    editButton->setUserInteractionEnabled(enabled);
    editButton->setTitleColor(hexColor(enabled ? "#363636" : "#cccccc"), ui::ControlState::Normal);
    if (!enabled) editButton->setImage(ui::Image::named("mine_ic_not_delete"), ui::ControlState::Normal);
}

void WNHeaderReusableView::editButtonClickOnHeader() {
    if (delegate) delegate->editButtonClickWithIndex(indexPath);
}

void WNHeaderReusableView::emptyButtonClickOnHeader() {
    if (delegate) delegate->emptyButtonClickWithIndex(indexPath);
}
