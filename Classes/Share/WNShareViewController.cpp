#include "Classes/Share/WNShareViewController.h"

void WNShareViewController::finishSharing() {
    auto target = delegate.lock();
    dismissViewController(true);
    if (target) target->sharePlatformComplete();
}
