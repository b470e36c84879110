#include "Classes/Helpers/Views/ScreenTool.h"

#include <numbers>

#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

ui::Size ScreenTool::getFullScreenSize() { return ui::Screen::main().size(); }

double ScreenTool::getScreenScale() { return ui::Screen::main().scale(); }

ui::Size ScreenTool::getScreenSizeWithoutStatusBar() {
    ui::Size size = ui::Screen::main().size();
    return {size.width, size.height - kStatusBarHeight};
}

void ScreenTool::rotateImageView(ui::ImageView& imageView, double degrees) {
    ui::ImageView* view = &imageView;
    ui::View::animate(kRotationDuration, [view, degrees] {
        view->setTransform(ui::AffineTransform::makeRotation(degrees * std::numbers::pi / 180));
    });
}
