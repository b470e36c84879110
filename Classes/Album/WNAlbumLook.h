#pragma once
#include <string>

#include "platform/ui/Color.h"

// What the album pages share of their look: colours from hexadecimal texts
// and the album's time as the pages show it.
class WNAlbumLook {
public:
    static constexpr const char* kAccent = "#00cfd1";

    static ui::Color color(const char* hex, double alpha = 1.0);
    // "yyyyMMddHHmmss" shown as "MM月dd日 HH:mm".
    static std::string shownTime(const std::string& createTime);
};
