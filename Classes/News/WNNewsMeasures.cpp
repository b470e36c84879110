#include "Classes/News/WNNewsMeasures.h"

#include "Classes/Base/WNViewController.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

double WNNewsMeasures::screenWidth() { return ui::Screen::main().size().width; }

double WNNewsMeasures::screenHeight() { return ui::Screen::main().size().height; }

double WNNewsMeasures::paneWidth() { return screenWidth() - ui::wScale(90) - ui::wScale(359); }

double WNNewsMeasures::detailFontSize(bool fullScreen) {
    bool large = WNViewController::readDetailFont() == std::optional<std::string>("large");
    if (large) return fullScreen ? 20 : 17;
    return fullScreen ? 17 : 14;
}

void WNNewsMeasures::addRelatedHeading(ui::View& view, double left, double barTop) {
    auto bar = std::make_shared<ui::View>(ui::Rect{left, barTop, ui::wScale(3), ui::hScale(20)});
    bar->setBackgroundColor(hexColor("#00cfd1"));
    view.addSubview(bar);
    auto label = std::make_shared<ui::Label>();
    label->setText("相关新闻");
    label->setFont(ui::Font::boldSystemFont(15));
    label->setTextColor(hexColor("#363636"));
    ui::Size size = label->sizeThatFits({0, 0});
    label->setFrame({left + ui::wScale(3) + ui::wScale(10), barTop, size.width, size.height});
    view.addSubview(label);
}
