#include "Classes/Live/HallMatchInfo.h"

HallMatchInfo& HallMatchInfo::sharedInstance() {
    static HallMatchInfo instance;
    return instance;
}

HallMatchInfo::Dictionary* HallMatchInfo::matchInfoWithId(const std::optional<std::string>& identifier) {
    if (!identifier) return nullptr;
    return &sharedInstance().hallInfo[*identifier];
}
