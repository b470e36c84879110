#pragma once
#include <memory>
#include <optional>

#include "platform/net/NetError.h"

class WNChatMessage;
class WNChatService;

// What a chat service reports to its owner, on the main loop. Every method
// is optional.
class WNChatServiceDelegate {
public:
    virtual ~WNChatServiceDelegate() = default;
    // The server accepted the join.
    virtual void chatServiceConnectSuccess(WNChatService& service) {}
    // The join was refused (domain: the server's text, code -1) or its reply
    // could not be read.
    virtual void chatServiceConnectError(WNChatService& service, const net::Error& error) {}
    // The connection closed; error is the one that ended it, if any.
    virtual void chatServiceLostConnection(WNChatService& service, const std::optional<net::Error>& error) {}
    // After a lost connection the service tries again by itself after this
    // many seconds (it stops after a few failed tries, or on disconnect).
    virtual void chatServiceWillReconnect(WNChatService& service, double afterSeconds) {}
    // A line the user sent was posted; message is the server's copy.
    virtual void chatServiceSendMessageSuccess(WNChatService& service, const std::shared_ptr<WNChatMessage>& message) {}
    // A line could not be posted; error is never empty.
    virtual void chatServiceSendMessageError(WNChatService& service, const net::Error& error) {}
    virtual void chatServiceReceiveMessage(WNChatService& service, const std::shared_ptr<WNChatMessage>& message) {}
    // A join starts connecting.
    virtual void chatServiceLoading(WNChatService& service) {}
};
