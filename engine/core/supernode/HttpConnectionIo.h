#pragma once
#include <array>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/uio.h>

#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/HttpHead.h"
#include "engine/core/supernode/HttpOutputQueue.h"
#include "platform/foundation/Asio.h"

namespace core::supernode {

// The socket and receive buffer of an HttpConnection, shared with the server
// that accepts into the socket. Only the two sources include it.
//
// A client that sent its request before it was accepted is mostly answered
// and closed in the step that accepts it: its socket then never enters the
// reactor, which saves registering it, marking it non-blocking and taking it
// out again. Such a socket is held as a plain handle until something has to
// wait for it; Reactor() hands it over then.
class HttpConnectionIo {
public:
    explicit HttpConnectionIo(boost::asio::io_context& context) : context(context), socket(context) {}
    ~HttpConnectionIo();
    HttpConnectionIo(const HttpConnectionIo&) = delete;
    HttpConnectionIo& operator=(const HttpConnectionIo&) = delete;

    // Takes a socket accepted non-blocking, with the peer's address.
    void TakeAccepted(int handle, const sockaddr* address, socklen_t length);
    bool IsOpen() const { return accepted_ >= 0 || socket.is_open(); }
    // The system handle, in the reactor or not.
    int Handle() { return accepted_ >= 0 ? accepted_ : socket.native_handle(); }
    // The socket for Asio's waits and transfers, handed to the reactor on
    // first use; left closed when the reactor refuses it.
    boost::asio::ip::tcp::socket& Reactor();
    // Makes sure a call on Handle() never blocks.
    void MakeNonBlocking(boost::system::error_code& error);
    void Shutdown(int how);
    void Close(bool shutdownFirst);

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
    // The answer bytes still to write.
    HttpOutputQueue output;
    // The last request head read.
    HttpHead head;

private:
    // An accepted socket not in the reactor yet, or -1.
    int accepted_ = -1;
    // The system socket is known to be non-blocking.
    bool nonBlocking_ = false;
};

// The sockets, buffers and lists of connections that are done, kept for
// the next accepts: new ones cost a 4 KB buffer, the answer queue's first
// block, the head's lists and a look-up of Asio's socket service under its
// lock, once per client. The server and each of its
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
        if (!io || io->IsOpen() || spare_.size() >= kMaxSpare) return;
        io->peer = {};
        io->output.Clear();
        // The lists keep their memory; the texts in them go.
        io->head.start.clear();
        io->head.fields.clear();
        io->offset = io->count = 0;
        spare_.push_back(std::move(io));
    }

private:
    boost::asio::io_context& context_;
    std::vector<std::unique_ptr<HttpConnectionIo>> spare_;
};

}  // namespace core::supernode
