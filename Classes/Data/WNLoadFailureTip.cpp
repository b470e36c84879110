#include "Classes/Data/WNLoadFailureTip.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "NetworkService/API/WNRequest.h"
#include "platform/net/NetError.h"

void showLoadFailure(const WNRequest& request, TipTool& tip) {
    auto application = WNAppState::shared();
    if (application && !application->isNetworkReachable())
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
    else if (request.error && request.error->code == net::URLError::Cancelled)
        tip.hide();
    else
        tip.showMessage("加载失败，请稍后重试", 1.0);
}
