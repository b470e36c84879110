#include "platform/net/AsyncSocket.h"

#include <array>
#include <deque>
#include <functional>

#include "platform/foundation/Asio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadName.h"

namespace net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

Error socketError(SocketErrorCode code, std::string text) {
    return Error::make(kSocketErrorDomain, static_cast<long>(code), std::move(text));
}

Error systemError(const boost::system::error_code& error) {
    return Error::make(kPosixErrorDomain, error.value(), error.message());
}

bool isPeerClose(const boost::system::error_code& error) {
    return error == asio::error::eof || error == asio::error::connection_reset || error == asio::error::broken_pipe;
}

std::chrono::milliseconds toMillis(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
}

}  // namespace

struct AsyncSocket::Impl : std::enable_shared_from_this<Impl> {
    enum class State { Disconnected, Connecting, Connected };
    struct Write {
        std::string data;
        double timeout;
        long tag;
    };
    struct Read {
        size_t length;  // 0: whatever is available
        double timeout;
        long tag;
    };

    AsyncSocket* owner;
    AsyncSocketDelegate* delegate;
    asio::io_context& io = foundation::RunLoop::main().context();
    tcp::resolver resolver{io};
    tcp::socket socket{io};
    asio::steady_timer connectTimer{io};
    asio::steady_timer writeTimer{io};
    asio::steady_timer readTimer{io};
    State state = State::Disconnected;
    uint64_t generation = 0;  // tells completions of an older connection apart
    std::string host;
    uint16_t port = 0;
    std::deque<Write> writes;
    std::deque<Read> reads;
    bool writing = false;
    bool reading = false;
    bool readTimerRunning = false;
    std::string received;  // bytes read and not yet handed out
    std::array<char, 65536> chunk;

    Impl(AsyncSocket* owner, AsyncSocketDelegate* delegate) : owner(owner), delegate(delegate) {}

    // Runs an event on the loop, later; dropped if the socket object is gone.
    void emit(std::function<void(AsyncSocketDelegate&, AsyncSocket&)> event) {
        asio::post(io, [self = shared_from_this(), event = std::move(event)] {
            if (self->owner && self->delegate) event(*self->delegate, *self->owner);
        });
    }

    bool connect(const std::string& toHost, uint16_t toPort, double timeout, Error* error) {
        if (state != State::Disconnected) {
            if (error) *error = socketError(SocketErrorCode::BadConfig, "Already connecting or connected.");
            return false;
        }
        if (toHost.empty()) {
            if (error) *error = socketError(SocketErrorCode::BadParam, "Invalid host parameter (empty).");
            return false;
        }
        state = State::Connecting;
        host = toHost;
        port = toPort;
        uint64_t current = ++generation;
        if (timeout >= 0) armConnectTimer(timeout, current);
        // The main loop's first lookup starts Asio's resolver thread.
        foundation::ThreadNameScope resolverName("asio-resolver");
        resolver.async_resolve(host, std::to_string(port),
                               [self = shared_from_this(), current](const boost::system::error_code& error,
                                                                    tcp::resolver::results_type endpoints) {
                                   self->onResolve(current, error, std::move(endpoints));
                               });
        return true;
    }

    void armConnectTimer(double timeout, uint64_t current) {
        connectTimer.expires_after(toMillis(timeout));
        connectTimer.async_wait([weak = weak_from_this(), current](const boost::system::error_code& error) {
            auto self = weak.lock();
            if (error || !self || self->generation != current || self->state != State::Connecting) return;
            self->close(socketError(SocketErrorCode::ConnectTimeout, "Attempt to connect to host timed out"));
        });
    }

    void onResolve(uint64_t current, const boost::system::error_code& error, tcp::resolver::results_type endpoints) {
        if (error == asio::error::operation_aborted || generation != current) return;
        if (error) return close(systemError(error));
        asio::async_connect(
            socket, endpoints,
            [self = shared_from_this(), current](const boost::system::error_code& error, const tcp::endpoint&) {
                self->onConnect(current, error);
            });
    }

    void onConnect(uint64_t current, const boost::system::error_code& error) {
        if (error == asio::error::operation_aborted || generation != current) return;
        if (error) return close(systemError(error));
        connectTimer.cancel();
        state = State::Connected;
        emit([host = host, port = port](AsyncSocketDelegate& d, AsyncSocket& s) {
            d.socketDidConnectToHost(s, host, port);
        });
        writeNext();
        readNext();
    }

    void writeNext() {
        if (state != State::Connected || writing || writes.empty()) return;
        writing = true;
        uint64_t current = generation;
        const Write& write = writes.front();
        if (write.timeout >= 0) {
            writeTimer.expires_after(toMillis(write.timeout));
            writeTimer.async_wait([weak = weak_from_this(), current](const boost::system::error_code& error) {
                auto self = weak.lock();
                if (error || !self || self->generation != current || !self->writing) return;
                self->close(socketError(SocketErrorCode::WriteTimeout, "Write operation timed out"));
            });
        }
        asio::async_write(socket, asio::buffer(write.data),
                          [self = shared_from_this(), current](const boost::system::error_code& error, size_t) {
                              self->onWrite(current, error);
                          });
    }

    void onWrite(uint64_t current, const boost::system::error_code& error) {
        if (error == asio::error::operation_aborted || generation != current) return;
        writing = false;
        writeTimer.cancel();
        if (error) return close(isPeerClose(error) ? closedByPeer() : systemError(error));
        long tag = writes.front().tag;
        writes.pop_front();
        emit([tag](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidWriteData(s, tag); });
        writeNext();
    }

    static Error closedByPeer() { return socketError(SocketErrorCode::ClosedByPeer, "Socket closed by remote peer"); }

    // Hands out every queued read the received bytes can satisfy.
    void handOut() {
        while (!reads.empty()) {
            const Read& head = reads.front();
            size_t take = head.length == 0 ? received.size() : (received.size() >= head.length ? head.length : 0);
            if (take == 0) return;
            std::string data = received.substr(0, take);
            received.erase(0, take);
            long tag = head.tag;
            reads.pop_front();
            readTimer.cancel();
            readTimerRunning = false;
            emit([data = std::move(data), tag](AsyncSocketDelegate& d, AsyncSocket& s) {
                d.socketDidReadData(s, data, tag);
            });
        }
    }

    // Reads more from the connection while a queued read waits for bytes.
    void readNext() {
        if (state != State::Connected || reading) return;
        handOut();
        if (reads.empty()) return;
        armReadTimer(reads.front().timeout);
        reading = true;
        uint64_t current = generation;
        socket.async_read_some(asio::buffer(chunk), [self = shared_from_this(), current](
                                                        const boost::system::error_code& error, size_t count) {
            self->onRead(current, error, count);
        });
    }

    void armReadTimer(double timeout) {
        if (readTimerRunning || timeout < 0) return;
        readTimerRunning = true;
        uint64_t current = generation;
        readTimer.expires_after(toMillis(timeout));
        readTimer.async_wait([weak = weak_from_this(), current](const boost::system::error_code& error) {
            auto self = weak.lock();
            if (error || !self || self->generation != current) return;
            self->close(socketError(SocketErrorCode::ReadTimeout, "Read operation timed out"));
        });
    }

    void onRead(uint64_t current, const boost::system::error_code& error, size_t count) {
        if (error == asio::error::operation_aborted || generation != current) return;
        reading = false;
        received.append(chunk.data(), count);
        if (error) {
            handOut();  // what arrived before the end still counts
            return close(isPeerClose(error) ? closedByPeer() : systemError(error));
        }
        readNext();
    }

    // Ends the connection once and tells the delegate (error empty when we
    // closed it ourselves).
    void close(std::optional<Error> error) {
        if (state == State::Disconnected) return;
        state = State::Disconnected;
        ++generation;
        stopIo();
        writes.clear();
        reads.clear();
        emit([error](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketWillDisconnectWithError(s, error); });
        emit([error](AsyncSocketDelegate& d, AsyncSocket& s) { d.socketDidDisconnect(s, error); });
    }

    void stopIo() {
        boost::system::error_code ignored;
        resolver.cancel();
        connectTimer.cancel();
        writeTimer.cancel();
        readTimer.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        writing = reading = readTimerRunning = false;
        received.clear();
    }
};

AsyncSocket::AsyncSocket(AsyncSocketDelegate* delegate) : impl_(std::make_shared<Impl>(this, delegate)) {}

AsyncSocket::~AsyncSocket() {
    impl_->owner = nullptr;
    impl_->delegate = nullptr;
    impl_->state = Impl::State::Disconnected;
    ++impl_->generation;
    impl_->stopIo();
}

void AsyncSocket::setDelegate(AsyncSocketDelegate* delegate) { impl_->delegate = delegate; }

bool AsyncSocket::connectToHost(const std::string& host, uint16_t port, double timeout, Error* error) {
    return impl_->connect(host, port, timeout, error);
}

void AsyncSocket::writeData(std::string data, double timeout, long tag) {
    impl_->writes.push_back({std::move(data), timeout, tag});
    impl_->writeNext();
}

void AsyncSocket::readData(double timeout, long tag) {
    impl_->reads.push_back({0, timeout, tag});
    impl_->readNext();
}

void AsyncSocket::readDataToLength(size_t length, double timeout, long tag) {
    if (length == 0) return;
    impl_->reads.push_back({length, timeout, tag});
    impl_->readNext();
}

void AsyncSocket::disconnect() { impl_->close(std::nullopt); }

bool AsyncSocket::isConnected() const { return impl_->state == Impl::State::Connected; }

bool AsyncSocket::isDisconnected() const { return impl_->state == Impl::State::Disconnected; }

}  // namespace net
