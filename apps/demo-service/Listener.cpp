#include "apps/demo-service/Listener.h"

#include <iostream>

namespace demo {

using boost::asio::ip::tcp;

Listener::Listener(boost::asio::io_context& io, const std::string& address, uint16_t port, size_t maxConnections,
                   Accepted accepted, MakeRoom makeRoom)
    : acceptor_(io),
      pause_(io),
      maxConnections_(maxConnections),
      accepted_(std::move(accepted)),
      makeRoom_(std::move(makeRoom)) {
    tcp::endpoint endpoint(boost::asio::ip::make_address(address), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
}

Listener::~Listener() {
    *alive_ = false;
    stop();
}

uint16_t Listener::port() const { return acceptor_.local_endpoint().port(); }

void Listener::start() { acceptNext(); }

void Listener::stop() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.cancel();
}

Listener::Slot Listener::makeSlot() {
    ++*open_;
    // The slot outlives the listener when a connection does: it then only counts down.
    return Slot(nullptr, [open = open_, waiting = waitingForSlot_, alive = alive_, this](void*) {
        --*open;
        if (*alive && *waiting) {
            *waiting = false;
            acceptNext();
        }
    });
}

void Listener::acceptNext() {
    if (!acceptor_.is_open()) return;
    if (*open_ >= maxConnections_) {
        if (makeRoom_) return makeRoomWhenKnocked();
        *waitingForSlot_ = true;
        return;
    }
    acceptor_.async_accept([this, alive = alive_](const boost::system::error_code& error, tcp::socket socket) {
        if (!*alive || error == boost::asio::error::operation_aborted) return;
        if (error) {
            std::cerr << "demo-service: accept failed: " << error.message() << std::endl;
            return pauseThenAccept();
        }
        nextPause_ = kFirstPause;
        accepted_(std::move(socket), makeSlot());
        acceptNext();
    });
}

// Room is made only for a connection that is there to take it.
void Listener::makeRoomWhenKnocked() {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this, alive = alive_](const boost::system::error_code& error) {
        if (!*alive || error == boost::asio::error::operation_aborted) return;
        if (error) return pauseThenAccept();
        if (*open_ < maxConnections_ || makeRoom_()) return acceptNext();
        *waitingForSlot_ = true;
    });
}

void Listener::pauseThenAccept() {
    pause_.expires_after(nextPause_);
    nextPause_ = std::min(nextPause_ * 2, kLongestPause);
    pause_.async_wait([this, alive = alive_](const boost::system::error_code& error) {
        if (*alive && !error) acceptNext();
    });
}

}  // namespace demo
