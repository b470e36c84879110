#pragma once
#include <cstdint>

namespace core::supernode {

class HttpConnection;

// The request handler of a local HTTP server.
class HttpConnectionListener {
public:
    // Called once per complete request with the connection's request members
    // filled. The handler answers through the connection's send operations,
    // now or later on the engine thread; false makes the connection answer
    // 404 itself.
    virtual bool HandleRequest(HttpConnection* connection) = 0;

    // The most body bytes the route of the connection's request reads,
    // asked once its head is read: a request that declares more is refused
    // with 413 before any of its body is read. Never more than the default.
    static constexpr int64_t kDefaultMaxBodySize = 1048576;
    virtual int64_t MaxBodySize(const HttpConnection& connection) const {
        (void)connection;
        return kDefaultMaxBodySize;
    }

protected:
    ~HttpConnectionListener() = default;
};

}  // namespace core::supernode
