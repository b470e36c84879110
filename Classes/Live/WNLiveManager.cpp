#include "Classes/Live/WNLiveManager.h"

#include "NetworkService/Model/MenuItem.h"

WNLiveManager& WNLiveManager::sharedInstance() {
    static WNLiveManager instance;
    return instance;
}

void WNLiveManager::resetForTesting() {
    match.reset();
    dateInfo.clear();
    needRefreshing = false;
}

const std::vector<std::shared_ptr<WNDateInfo>>* WNLiveManager::dateInfoWithMenu(const MenuItem& menu) const {
    auto it = dateInfo.find(menu.resourceId());
    return it == dateInfo.end() ? nullptr : &it->second;
}
