#include "Classes/Mine/WNMineOrderButtonView.h"

#include <string>

#include "Classes/Mine/WNOrderButton.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

const char* const kTitles[] = {"我的预约", "我的收藏", "系统设置"};

int normalised(int type) { return type == 0 || type == 1 ? type : 2; }

ui::Color lineColor(bool selected) { return ui::Color::rgb(255, 255, 255, selected ? 0.25 : 0.15); }

}  // namespace

WNMineOrderButtonView::WNMineOrderButtonView(const ui::Rect& frame) : ui::View(frame) { loadButton(); }

std::shared_ptr<ui::Label> WNMineOrderButtonView::addLine(double y, bool selected) {
    auto line = std::make_shared<ui::Label>(ui::Rect{0, y, frame().size.width, 0.5});
    line->setBackgroundColor(lineColor(selected));
    addSubview(line);
    lines.push_back(line);
    return line;
}

void WNMineOrderButtonView::loadButton() {
    double w = frame().size.width;
    double r = static_cast<float>(ui::Screen::main().bounds().size.height * 54 / 768);
    std::shared_ptr<WNOrderButton>* rows[] = {&orderButton, &collectButton, &settingButton};
    double y = 0;
    addLine(y, true);
    for (int type = 0; type < 3; ++type) {
        auto row = std::make_shared<WNOrderButton>();
        row->setFrame({0, y + 0.5, w, r});
        row->setName(kTitles[type]);
        row->setBackgroundColor(type == 0 ? ui::Color::rgb(0, 0, 0, 0.2) : ui::Color::clearColor());
        row->setSelected(type == 0);
        row->addTarget(
            this, [this, type](ui::Control&) { rowTapped(type); }, ui::ControlEvent::TouchUpInside);
        addSubview(row);
        *rows[type] = row;
        y += 0.5 + r;
        addLine(y, type == 0);
    }
    auto image = ui::Image::named("mine_image_triangle");
    ui::Size size = image ? image->size() : ui::Size{8, 14};
    arrowUp_ = (r - size.height) / 2;
    arrowImage = std::make_shared<ui::ImageView>(ui::Rect{w - size.width, arrowUp_, size.width, size.height});
    arrowImage->setImage(image);
    addSubview(arrowImage);
}

void WNMineOrderButtonView::rowTapped(int type) {
    buttonClickWithType(type);
    if (auto listener = delegate.lock()) listener->orderButtonInfoViewClickWithType(type);
}

void WNMineOrderButtonView::buttonClickWithType(int type) {
    type = normalised(type);
    WNOrderButton* rows[] = {orderButton.get(), collectButton.get(), settingButton.get()};
    for (int row = 0; row < 3; ++row) {
        rows[row]->setBackgroundColor(row == type ? ui::Color::rgb(0, 0, 0, 0.2) : ui::Color::clearColor());
        rows[row]->setSelected(row == type);
    }
    // The two lines around the chosen row are the bright ones.
    for (int line = 0; line < 4; ++line) lines[line]->setBackgroundColor(lineColor(line == type || line == type + 1));
    ui::Rect arrow = arrowImage->frame();
    arrow.origin.y = rows[type]->frame().origin.y + arrowUp_;
    arrowImage->setFrame(arrow);
}

void WNMineOrderButtonView::buttonTittleChangeWithOrder(int64_t order, int64_t gather) {
    if (order >= 0) orderButton->setCount("( " + std::to_string(order) + " )");
    if (gather >= 0) collectButton->setCount("( " + std::to_string(gather) + " )");
}
