#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/AsyncSocketDelegate.h"

namespace net {

// A TCP client socket on the main loop. Writes and reads queue up and run
// in order; writes made before the connection opens go out once it does.
// Every event reaches the delegate on the main loop, never from inside the
// call that caused it. A time-out below zero means none.
class AsyncSocket {
public:
    // delegate is not owned and must outlive the socket or be cleared first.
    explicit AsyncSocket(AsyncSocketDelegate* delegate = nullptr);
    // Closes the connection without telling the delegate.
    ~AsyncSocket();
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    void setDelegate(AsyncSocketDelegate* delegate);

    // Starts connecting; false (with *error) when already connecting or
    // connected, or when host is empty.
    bool connectToHost(const std::string& host, uint16_t port, double timeout, Error* error = nullptr);
    void writeData(std::string data, double timeout, long tag);
    // Reads whatever bytes are available (at least one).
    void readData(double timeout, long tag);
    // Reads exactly length bytes; later bytes stay for the next read.
    void readDataToLength(size_t length, double timeout, long tag);
    // Closes at once; queued writes are dropped; the delegate hears of it.
    void disconnect();

    bool isConnected() const;
    bool isDisconnected() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
