#pragma once
#include <string>

namespace sdk {

// Callbacks of the push service client, on the main loop; each optional.
class PushClientDelegate {
public:
    virtual ~PushClientDelegate() = default;
    // The service has registered this installation under clientId.
    virtual void pushClientDidRegister(const std::string& clientId) {}
    // A transparent message arrived (payload as the service sent it);
    // offline: it waited on the service while the client was away.
    virtual void pushClientDidReceivePayload(const std::string& payload, const std::string& taskId,
                                             const std::string& messageId, bool offline, const std::string& appId) {}
};

}  // namespace sdk
