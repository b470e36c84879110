#pragma once
#include <array>
#include <memory>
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

// The sockets and buffers of connections that are done, kept for the next
// accepts: a new one costs a 4 KB allocation and a look-up of Asio's socket
// service under its lock, once per client. The server and each of its
// connections share it, so a connection that outlives its server still
// gives back its own.
class HttpConnectionIoPool {
public:
    // Most kept: the clients a burst of new connections would take at once.
    static constexpr size_t kMaxSpare = 64;

    explicit HttpConnectionIoPool(boost::asio::io_context& context) : context_(context) {}

    std::unique_ptr<HttpConnectionIo> Take() {
        if (spare_.empty()) return std::make_unique<HttpConnectionIo>(context_);
        std::unique_ptr<HttpConnectionIo> io = std::move(spare_.back());
        spare_.pop_back();
        return io;
    }

    // Only a closed socket is kept; an open one closes as it is dropped.
    void Give(std::unique_ptr<HttpConnectionIo> io) {
        if (!io || io->socket.is_open() || spare_.size() >= kMaxSpare) return;
        io->peer = {};
        io->offset = io->count = 0;
        io->buffers.clear();
        spare_.push_back(std::move(io));
    }

private:
    boost::asio::io_context& context_;
    std::vector<std::unique_ptr<HttpConnectionIo>> spare_;
};

}  // namespace core::supernode
