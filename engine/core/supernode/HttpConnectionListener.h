#pragma once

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

protected:
    ~HttpConnectionListener() = default;
};

}  // namespace core::supernode
