// Feeds one input to a connection of the engine's websocket server (the
// share server's kind) as what a peer sent: the upgrade request, then
// frames, fragmented messages and control frames, through the same reading
// path as a real socket (one end of a socket pair).
#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/WebSocketConnection.h"
#include "engine/core/supernode/WebSocketConnectionIo.h"
#include "engine/core/supernode/WebSocketConnectionListener.h"
#include "engine/core/supernode/WebSocketServer.h"
#include "platform/foundation/Asio.h"
#include "tests/fuzz/engine/SocketPairInput.h"

namespace {

class EchoingListener : public core::supernode::WebSocketConnectionListener {
public:
    bool OnOpen(core::supernode::WebSocketConnection*) override { return true; }
    void OnClose(core::supernode::WebSocketConnection*) override {}
    void OnMessage(core::supernode::WebSocketConnection* connection, const char* data, size_t size) override {
        if (size > 0 && data[0] == 'e') connection->Send(true, std::string(data, size));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::Log;
    if (Log::Create()) Log::Instance()->SetLogType(0);
    signal(SIGPIPE, SIG_IGN);
    boost::asio::io_context io;
    EchoingListener listener;
    core::supernode::WebSocketServer server("fuzz", io, listener);
    server.maxMessageSize = 1 << 20;
    fuzzsupport::SocketPairInput::FeedConnection<core::supernode::WebSocketConnection>(
        server, io, data, size, [&](auto connection) { server.connections.push_back(connection); });
    return 0;
}
