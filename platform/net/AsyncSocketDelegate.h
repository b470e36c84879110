#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/NetError.h"

namespace net {

class AsyncSocket;

// Events of an AsyncSocket, all on the main loop. Every method is optional.
class AsyncSocketDelegate {
public:
    virtual ~AsyncSocketDelegate() = default;
    virtual void socketDidConnectToHost(AsyncSocket& socket, const std::string& host, uint16_t port) {}
    virtual void socketDidReadData(AsyncSocket& socket, const std::string& data, long tag) {}
    virtual void socketDidWriteData(AsyncSocket& socket, long tag) {}
    // The connection is about to close; error is empty after disconnect().
    virtual void socketWillDisconnectWithError(AsyncSocket& socket, const std::optional<Error>& error) {}
    // The connection closed; comes after socketWillDisconnectWithError.
    virtual void socketDidDisconnect(AsyncSocket& socket, const std::optional<Error>& error) {}
};

// Codes of kSocketErrorDomain.
enum class SocketErrorCode : long {
    BadConfig = 1,  // connect while connecting or connected
    BadParam = 2,   // no host
    ConnectTimeout = 3,
    ReadTimeout = 4,
    WriteTimeout = 5,
    ClosedByPeer = 7,
};

}  // namespace net
