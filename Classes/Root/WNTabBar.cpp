#include "Classes/Root/WNTabBar.h"

#include "platform/ui/Screen.h"

void WNTabBar::layoutSubviews() {
    ui::TabBar::layoutSubviews();
    double width = ui::wScale(90);
    double height = ui::Screen::main().size().height;
    ui::Rect wanted{isHidden() ? -width : 0, 0, width, height};
    if (frame() != wanted) setFrame(wanted);
}
