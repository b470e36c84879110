#include "Classes/Helpers/WNGlobleVariate.h"

WNGlobleVariate& WNGlobleVariate::sharedInstance() {
    static WNGlobleVariate instance;
    return instance;
}

void WNGlobleVariate::setNetworkStatus(long status) {
    networkStatus_ = status;
    isNetworkValid_ = status != 0;
}

void WNGlobleVariate::resetForTesting() {
    networkStatus_ = 0;
    previousNetStatus_ = 0;
    isNetworkValid_ = false;
    tipsShowTimeInterval_ = 0;
}
