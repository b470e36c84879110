#pragma once
#include <array>

#include "engine/core/supernode/HttpConnection.h"
#include "platform/foundation/Asio.h"

namespace core::supernode {

// The socket and receive buffer of an HttpConnection, shared with the server
// that accepts into the socket. Only the two sources include it.
class HttpConnectionIo {
public:
    explicit HttpConnectionIo(boost::asio::io_context& context) : socket(context) {}

    boost::asio::ip::tcp::socket socket;
    std::array<char, HttpConnection::kReceiveSize> buffer{};
    // Unconsumed part of buffer.
    size_t offset = 0;
    size_t count = 0;
};

}  // namespace core::supernode
