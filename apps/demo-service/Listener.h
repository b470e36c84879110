#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Asio.h"

namespace demo {

// A loopback TCP listener for the service's own protocols. A failed accept
// (out of descriptors, say) is retried after a pause that grows to a second,
// not at once in a hot loop; at most maxConnections are open at a time and
// accepting waits while that many are, unless a listener given a way to
// make room asks an open connection to give way to one that is knocking. A
// connection counts until the slot handed with it is dropped.
class Listener {
public:
    using Slot = std::shared_ptr<void>;
    using Accepted = std::function<void(boost::asio::ip::tcp::socket socket, Slot slot)>;
    // Drops the slot of an open connection at once; false when none may go.
    using MakeRoom = std::function<bool()>;

    static constexpr std::chrono::milliseconds kFirstPause{50};
    static constexpr std::chrono::milliseconds kLongestPause{1000};

    // Binds at once (port 0: a free one); throws on a bind failure.
    Listener(boost::asio::io_context& io, const std::string& address, uint16_t port, size_t maxConnections,
             Accepted accepted, MakeRoom makeRoom = {});
    ~Listener();

    uint16_t port() const;
    size_t openConnections() const { return *open_; }
    void start();
    void stop();

private:
    void acceptNext();
    void makeRoomWhenKnocked();
    void pauseThenAccept();
    Slot makeSlot();

    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer pause_;
    size_t maxConnections_;
    Accepted accepted_;
    MakeRoom makeRoom_;
    std::chrono::milliseconds nextPause_ = kFirstPause;
    std::shared_ptr<size_t> open_ = std::make_shared<size_t>(0);
    // Set while accepting waits for a slot to free.
    std::shared_ptr<bool> waitingForSlot_ = std::make_shared<bool>(false);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace demo
