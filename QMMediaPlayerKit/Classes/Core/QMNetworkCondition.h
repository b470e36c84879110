#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the service's network diagnostics host sees of this device: its
// public address and the resolver its name lookups come from. Support reads
// both in feedback mails.
class QMNetworkCondition {
public:
    static constexpr const char* kNotAvailable = "N/A";
    // Seconds each of the two diagnostics requests may take.
    static constexpr double kRequestTimeout = 1.5;
    // The host answers each with a script call, "setRemoteIP_27173852(...)".
    static constexpr const char* kRemoteIPPath = "/getRemoteIP.php?c=setRemoteIP_27173852&r=14416320127289917";
    static constexpr const char* kLocalDNSPath =
        "/getLocalDNS.php?c=setLocalDNS_27173852&k=27173852&r=14416320131548588";

    std::string remoteIPInfo = kNotAvailable;
    std::string localDNSInfo = kNotAvailable;

    using Completion = std::function<void(std::shared_ptr<const QMNetworkCondition>)>;
    // Asks for the address, then for the resolver, and hands the result to
    // the completion on the main loop once both have answered or failed
    // (about 3 seconds at most). The caller's thread never waits for it.
    static void capture(Completion completion);

    // The argument of the script call in a diagnostics answer: the text
    // after the first parenthesis up to the next one; none without one.
    static std::optional<std::string> callbackArgument(const std::string& body);
};
