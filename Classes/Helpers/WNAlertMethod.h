#pragma once
#include <memory>
#include <string>

namespace ui {
class ProgressHud;
}

// Application-wide messages on the key window.
class WNAlertMethod {
public:
    static constexpr const char* kNetworkNotReachableMessage = "网络似乎不给力，请检查网络设置";
    static constexpr double kMessageDuration = 1.0;

    static WNAlertMethod& sharedAlertManager();

    // A one-second tip that touches pass through; null without a key window.
    std::shared_ptr<ui::ProgressHud> postProgressHudWithMessage(const std::string& message);
    std::shared_ptr<ui::ProgressHud> postNetworkNotReachableMessage();

private:
    WNAlertMethod() = default;
};
