#include "Classes/News/WNNewsMeasures.h"

#include "Classes/Base/WNViewController.h"
#include "platform/ui/Screen.h"

double WNNewsMeasures::screenWidth() { return ui::Screen::main().size().width; }

double WNNewsMeasures::screenHeight() { return ui::Screen::main().size().height; }

double WNNewsMeasures::paneWidth() { return screenWidth() - ui::wScale(90) - ui::wScale(359); }

double WNNewsMeasures::detailFontSize(bool fullScreen) {
    bool large = WNViewController::readDetailFont() == std::optional<std::string>("large");
    if (large) return fullScreen ? 20 : 17;
    return fullScreen ? 17 : 14;
}
