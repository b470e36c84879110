// Feeds one input to a connection of the engine's local server, once with
// keep-alive and once without, as what a client sent: HTTP and RTSP request
// heads, bodies and pipelined requests, through the same reading and
// answering path as a real socket (one end of a socket pair). Every complete
// request is answered, with its Host header judged and its play URL
// parameter read as the local API does, and an RTSP one also has its
// control URL read.
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "engine/core/supernode/HttpServer.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/RTSPServerFilter.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/core/supernode/HttpServerTestAccess.h"
#include "tests/fuzz/engine/SocketPairInput.h"

namespace {

class AnsweringListener : public core::supernode::HttpConnectionListener {
public:
    bool HandleRequest(core::supernode::HttpConnection* connection) override {
        if (connection->GetRequest().protocol.rfind("RTSP", 0) == 0) {
            core::entrance::RTSPServerFilter::ParseControlUrl(connection->GetRequest().path);
        }
        core::entrance::HlsServer::IsAcceptedHost(connection->Header("host"));
        const auto playUrl = core::entrance::HlsServer::DecodePlayUrlParam(connection->GetRequest().params);
        if (playUrl.tooLong && !playUrl.url.empty()) std::abort();
        if (connection->GetRequest().path == "/none") return false;
        connection->SendResponse(200, "OK", "text/plain",
                                 connection->GetRequest().method + " " + connection->GetRequest().path);
        return true;
    }
};

void FeedServer(bool keepAlive, const uint8_t* data, size_t size) {
    boost::asio::io_context io;
    AnsweringListener listener;
    core::supernode::HttpServer server("fuzz", io, &listener);
    core::supernode::HttpServer::Settings settings;
    settings.keepAlive = keepAlive;
    server.UseSettings(settings);
    fuzzsupport::SocketPairInput::FeedConnection<core::supernode::HttpConnection>(
        server, io, data, size, [&](auto connection) { Edit(server).connections.push_back(connection); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::Log;
    if (Log::Create()) Log::Instance()->SetLogType(0);
    signal(SIGPIPE, SIG_IGN);
    // Connections that carry many requests, and those that end with their
    // first answer, as the local API's do.
    FeedServer(true, data, size);
    FeedServer(false, data, size);
    return 0;
}
