#include "tests/engine/protocol/rtmfp/RtmfpEngineSide.h"

#include <gtest/gtest.h>

#include "engine/protocol/TransportFactory.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"

namespace rtmfptest {

RtmfpEngineSide::RtmfpEngineSide() {
    Edit(environment).settings.listenAddress = "127.0.0.3";
    meta.SetP2pGroupId("group-1");
    Edit(context).settings.playType = "vod";
    Edit(context).settings.moduleVersion = "RVN-0.9.86";
    Edit(context).settings.deviceType = "BOX";
    Edit(context).tuning.p2pMaxPeers = 10;
    pool = std::make_shared<protocol::base::Pool>(environment, context, meta, io, &events, protocol::MakeTransport);
    manager = std::make_shared<protocol::rtmfp::Manager>(io, pool.get(), &events);
    manager->SetMaxPeers(10);
    manager->connectionFactory = [this](rtmfplib::rtmfpstack*) { return client.MakeConnection(); };
}

RtmfpEngineSide::~RtmfpEngineSide() {
    manager->Close();
    manager.reset();
    io.poll();
}

void RtmfpEngineSide::ConnectCommonPart() {
    manager->impl = std::make_unique<protocol::rtmfp::ManagerImpl>(*manager);
    ASSERT_TRUE(manager->impl->init());
    manager->state = protocol::rtmfp::Manager::kStateConnecting;
    ASSERT_TRUE(manager->impl->run_server("127.0.0.1:1935"));
    client.connection()->Accept();
}

FakePeerStream* RtmfpEngineSide::IncomingStream(uint8_t n) {
    FakePeerStream* stream = client.MakeStream(TestPeerId(n));
    impl().on_peer_stream(stream, 0);
    return stream;
}

std::shared_ptr<protocol::rtmfp::Session> RtmfpEngineSide::SessionOf(uint8_t n) const {
    for (const auto* sessions : {&impl().fixed_sessions, &impl().open_sessions}) {
        const auto found = sessions->find(TestPeerId(n));
        if (found != sessions->end()) return found->second;
    }
    return nullptr;
}

void RtmfpEngineSide::HoldPieces(int32_t pieceType, const std::vector<int64_t>& ids) {
    auto& index = pieceType == 0 ? meta.tnIndex : meta.pnIndex;
    for (int64_t id : ids) index[id] = 0;
}

}  // namespace rtmfptest
