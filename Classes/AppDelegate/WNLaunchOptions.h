#pragma once
#include <map>
#include <optional>
#include <string>

// What the process was launched for: a tapped local reminder, a tapped
// push notification or a URL; all empty for a plain launch.
struct WNLaunchOptions {
    std::optional<std::map<std::string, std::string>> localNotification;
    std::optional<std::map<std::string, std::string>> remoteNotification;
    std::optional<std::string> url;
};
