/*
 * Draws one row with a centred title and switches it between a plain and a selected look. The
 * constructor builds the accent bar and the two hairlines once, updateCellState shows, hides and
 * recolours, and layoutSubviews places the parts. Item and look are set separately, so a reused
 * row needs both calls.
 */
#include "Classes/Mine/Subscribe/WNSubscribeMenuCell.h"

#include "NetworkService/Model/MenuItem.h"
#include "platform/ui/Label.h"

WNSubscribeMenuCell::WNSubscribeMenuCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    attachView = std::make_shared<ui::View>();
    attachView->setBackgroundColor(ui::Color::hex("#00cfd1"));
    attachView->setHidden(true);
    seperatorView = std::make_shared<ui::View>();
    seperatorView->setBackgroundColor(ui::Color::hex("#ececec"));
    rightSeperator = std::make_shared<ui::View>();
    rightSeperator->setBackgroundColor(ui::Color::hex("#ececec"));
    for (auto* view : {&attachView, &seperatorView, &rightSeperator}) contentView()->addSubview(*view);
    textLabel().setTextAlignment(ui::TextAlignment::Center);
    textLabel().setFont(ui::Font::systemFont(14));
    updateCellState(false);
}

void WNSubscribeMenuCell::setMenuItem(std::shared_ptr<MenuItem> item) {
    menuItem_ = std::move(item);
    // A null item empties the title, so a reused row does not keep the text of its last item.
    if (!menuItem_) return textLabel().setText("");
    textLabel().setText(menuItem_->resourceType() == MenuItem::kTypeMine ? "我关注的" : menuItem_->name());
}

void WNSubscribeMenuCell::updateCellState(bool selected) {
    shownSelected_ = selected;
    attachView->setHidden(!selected);
    rightSeperator->setHidden(selected);
    textLabel().setTextColor(ui::Color::hex(selected ? "#00cfd1" : "#898989"));
    setBackgroundColor(selected ? ui::Color::whiteColor() : ui::Color::hex("#fafafa"));
    contentView()->setBackgroundColor(backgroundColor());
}

void WNSubscribeMenuCell::layoutSubviews() {
    // The base class lays out first so that the frames below win. In a 123 by 55 row the bottom
    // hairline starts at y 54.5 and the right one at x 122.5.
    ui::TableViewCell::layoutSubviews();
    ui::Size size = bounds().size;
    textLabel().setFrame({0, 0, size.width, size.height});
    attachView->setFrame({0, 0, 3, size.height});
    seperatorView->setFrame({0, size.height - 0.5, size.width, 0.5});
    rightSeperator->setFrame({size.width - 0.5, 0, 0.5, size.height});
}
