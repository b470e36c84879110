#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/protocol/base/Manager.h"

namespace core::supernode {
class Context;
class MetaData;
}  // namespace core::supernode

namespace rtmfplib {
class rtmfpstack;
}

namespace rtmfplib_client {
class server_connection;
}

namespace protocol::rtmfp {

class ManagerImpl;

// The RTMFP P2P transport of one channel: owns the discovery variant in use,
// which connects to the RTMFP server, learns peer ids and turns the peer
// streams into sessions. Must be held by a shared reference before Open.
// Engine thread only.
class Manager : public base::Manager {
public:
    enum State : int32_t {
        kStateIdle = 0,        // closed, or querying the selector
        kStateConnecting = 1,  // the server connection is being made
        kStateOpen = 2,        // connected; discovery runs
        kStateFailed = 4,      // the server connection failed or closed
    };
    using ConnectionFactory = std::function<rtmfplib_client::server_connection*(rtmfplib::rtmfpstack*)>;

    Manager(boost::asio::io_context& ioService, base::Pool* pool, base::EventListener* listener);
    ~Manager() override;

    // Picks a discovery variant and starts it; false unless idle or failed.
    bool Open() override;
    // Drops the variant and everything it holds; the channel is not told.
    bool Close() override;

    core::supernode::Context& context() const;
    core::supernode::MetaData& meta() const;
    const char* ChannelId() const;
    std::shared_ptr<Manager> SharedSelf();

    std::unique_ptr<ManagerImpl> impl;
    int32_t state = kStateIdle;
    // Makes the server connection on the stack; the client library's by
    // default, a stand-in in tests.
    ConnectionFactory connectionFactory;
};

}  // namespace protocol::rtmfp
