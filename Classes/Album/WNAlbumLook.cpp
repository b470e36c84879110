#include "Classes/Album/WNAlbumLook.h"

#include "Classes/Helpers/WNUtitiesMethod.h"

ui::Color WNAlbumLook::color(const char* hex, double alpha) {
    return WNUtitiesMethod::colorWithHexColorString(hex, alpha);
}

std::string WNAlbumLook::shownTime(const std::string& createTime) {
    return WNUtitiesMethod::formatterDateString(createTime, "yyyyMMddHHmmss", "MM月dd日 HH:mm");
}
