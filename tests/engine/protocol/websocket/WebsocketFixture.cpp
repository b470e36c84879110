#include "tests/engine/protocol/websocket/WebsocketFixture.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"

#include "engine/core/common/DeviceProbe.h"
#include "engine/core/common/StringFormat.h"
#include "engine/protocol/TransportFactory.h"
#include "engine/protocol/websocket/Server.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/core/supernode/MetaDataTestAccess.h"
#include "tests/engine/protocol/websocket/ManagerTestAccess.h"

using core::supernode::MetaDataTestAccess;

namespace protocoltest {

using core::common::FormatString;

WebsocketManagerFixture::WebsocketManagerFixture() = default;

void WebsocketManagerFixture::SetUp() {
    probe = std::make_shared<core::common::FixedDeviceProbe>();
    core::common::DeviceProbe::Install(probe);
    SetTrackerReply(Reply({}));
    tracker = std::make_unique<nettest::LoopbackHttpServer>([this](const nettest::LoopbackHttpServer::Request&) {
        std::lock_guard<std::mutex> guard(trackerLock);
        nettest::LoopbackHttpServer::Reply reply;
        reply.body = trackerBody;
        return reply;
    });
    Edit(environment).settings.listenAddress = "127.0.0.1";
    meta.SetP2pGroupId(kGroup);
    MetaDataTestAccess(meta).origin.channelId = "channel-1";
    Edit(context).settings.playType = "vod";
    Edit(context).settings.moduleVersion = "RVN-0.9.86";
    Edit(context).settings.osType = "linux";
    Edit(context).settings.deviceType = "pc";
    Edit(context).connections.trackerServerHost = FormatString("127.0.0.1:%u", tracker->port());
    pool = std::make_shared<protocol::base::Pool>(environment, context, meta, io, &events, protocol::MakeTransport);
    manager = std::make_shared<protocol::websocket::Manager>(io, pool.get(), &events);
    Edit(*manager).sharePort = 0;  // any free port
}

void WebsocketManagerFixture::TearDown() {
    manager->Close();
    manager.reset();
    io.poll();
    tracker.reset();
    core::common::DeviceProbe::Install(nullptr);
}

void WebsocketManagerFixture::SetTrackerReply(const std::string& body) {
    std::lock_guard<std::mutex> guard(trackerLock);
    trackerBody = body;
}

std::string WebsocketManagerFixture::Entry(const std::string& id, const std::string& ip, uint32_t port) {
    return FormatString(R"({"peerid":"%s","protocol":3,"weight":1,"termid":2,"userip":"%s","pport":%u,)"
                        R"("inip":"%s","inport":%u})",
                        id.c_str(), ip.c_str(), port, ip.c_str(), port);
}

std::string WebsocketManagerFixture::Reply(const std::vector<std::string>& entries, const std::string& host) {
    std::string list;
    for (const auto& entry : entries) list += (list.empty() ? "" : ",") + entry;
    return FormatString(R"({"status":200,"host":"%s","peerlist":[%s]})", host.c_str(), list.c_str());
}

std::map<std::string, std::string> WebsocketManagerFixture::MtepHeaders(const std::string& id,
                                                                        const std::string& group) {
    return {{"X-MTEP-Client-Id", id},
            {"X-MTEP-Client-Module", "RVN"},
            {"X-MTEP-Client-Version", "0.9.86"},
            {"X-MTEP-Protocol-Version", "1.0"},
            {"X-MTEP-Business-Params", "playType=vod&p2pGroupId=" + group},
            {"X-MTEP-OS-Platform", "linux"},
            {"X-MTEP-Hardware-Platform", "box"}};
}

void WebsocketManagerFixture::OpenManager() {
    ASSERT_TRUE(manager->Open());
    ASSERT_TRUE(RunUntil([this] { return !events.managerOpens.empty(); })) << "no tracker reply";
}

std::shared_ptr<core::supernode::WebSocketClient> WebsocketManagerFixture::Dial(
    RemotePeer& remote, const std::map<std::string, std::string>& headers, const std::string& query) {
    core::supernode::WebSocketClient::Settings settings;
    settings.requestHeaders = headers;
    auto client = std::make_shared<core::supernode::WebSocketClient>(io, &remote, std::move(settings));
    client->Connect(FormatString("ws://127.0.0.1:%u/mtep-exchange-connection%s", manager->SharePort(), query.c_str()));
    remote.client = client;
    return client;
}

}  // namespace protocoltest
