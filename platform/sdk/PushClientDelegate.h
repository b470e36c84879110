#pragma once
#include <string>

namespace sdk {

// Callbacks of the push service client, on the main loop; each optional.
class PushClientDelegate {
public:
    virtual ~PushClientDelegate() = default;
    // The service has registered this installation under clientId.
    virtual void pushClientDidRegister(const std::string& clientId) {}
    // A transparent message arrived (payload as the service sent it).
    virtual void pushClientDidReceivePayload(const std::string& payload, const std::string& taskId) {}
};

}  // namespace sdk
