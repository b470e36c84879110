#pragma once
#include <array>
#include <vector>

#include <sys/uio.h>

#include "engine/core/supernode/HttpConnection.h"
#include "platform/foundation/Asio.h"

namespace core::supernode {

// The socket and receive buffer of an HttpConnection, shared with the server
// that accepts into the socket. Only the two sources include it.
class HttpConnectionIo {
public:
    explicit HttpConnectionIo(boost::asio::io_context& context) : context(context), socket(context) {}

    boost::asio::io_context& context;
    boost::asio::ip::tcp::socket socket;
    // Filled in by the accept itself, so no call asks the socket again.
    boost::asio::ip::tcp::endpoint peer;
    std::array<char, HttpConnection::kReceiveSize> buffer{};
    // Unconsumed part of buffer.
    size_t offset = 0;
    size_t count = 0;
    // The memory pieces of one scatter write, reused from write to write.
    std::array<iovec, 16> gather{};
    std::vector<boost::asio::const_buffer> buffers;
};

}  // namespace core::supernode
