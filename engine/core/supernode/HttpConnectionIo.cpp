#include "engine/core/supernode/HttpConnectionIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace core::supernode {

HttpConnectionIo::~HttpConnectionIo() {
    if (accepted_ >= 0) ::close(accepted_);
}

void HttpConnectionIo::TakeAccepted(int handle, const sockaddr* address, socklen_t length) {
    Close(false);
    accepted_ = handle;
    nonBlocking_ = true;
    peer = {};
    if (length <= peer.capacity()) {
        std::memcpy(peer.data(), address, length);
        peer.resize(length);
    }
}

boost::asio::ip::tcp::socket& HttpConnectionIo::Reactor() {
    if (accepted_ < 0) return socket;
    const int handle = accepted_;
    accepted_ = -1;
    boost::system::error_code error;
    socket.assign(peer.protocol(), handle, error);
    if (error) {
        ::close(handle);
        nonBlocking_ = false;
    }
    return socket;
}

void HttpConnectionIo::MakeNonBlocking(boost::system::error_code& error) {
    if (nonBlocking_) return;
    if (!socket.native_non_blocking()) socket.native_non_blocking(true, error);
    nonBlocking_ = !error;
}

void HttpConnectionIo::Shutdown(int how) {
    if (accepted_ >= 0) {
        ::shutdown(accepted_, how);
        return;
    }
    boost::system::error_code ignored;
    if (socket.is_open()) socket.shutdown(static_cast<boost::asio::socket_base::shutdown_type>(how), ignored);
}

void HttpConnectionIo::Close(bool shutdownFirst) {
    nonBlocking_ = false;
    if (accepted_ >= 0) {
        if (shutdownFirst) ::shutdown(accepted_, SHUT_RDWR);
        ::close(accepted_);
        accepted_ = -1;
        return;
    }
    boost::system::error_code ignored;
    if (!socket.is_open()) return;
    if (shutdownFirst) socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

}  // namespace core::supernode
