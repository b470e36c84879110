#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/StreamStatusReport.h"
#include "engine/protocol/rtmfp/Manager.h"
#include "engine/protocol/rtmfp/ManagerImpl.h"
#include "engine/protocol/rtmfp/Session.h"
#include "tests/engine/protocol/ChannelStandIn.h"
#include "tests/engine/protocol/rtmfp/FakeRtmfpClient.h"

namespace rtmfptest {

// The channel's view of an RTMFP manager and its sessions.
class RtmfpEvents : public protocoltest::RecordingListener {
public:
    void onProtocolManagerOpen(protocol::base::Manager*, int32_t code) override { managerOpens.push_back(code); }
    void onProtocolManagerClose(protocol::base::Manager*) override { managerCloses += 1; }
    void onProtocolSessionStreamStatus(protocol::base::Session*,
                                       const protocol::base::StreamStatusReport& report) override {
        statuses.push_back(report);
    }

    std::vector<int32_t> managerOpens;
    int managerCloses = 0;
    std::vector<protocol::base::StreamStatusReport> statuses;
};

// One engine's channel with an RTMFP manager on fake client objects. The
// fakes are declared first so they outlive the manager's releases.
struct RtmfpEngineSide : protocoltest::ChannelStandIn {
    RtmfpEngineSide();
    ~RtmfpEngineSide();

    // A manager whose server connection is made at once and accepted, with
    // the common part only: no discovery runs.
    void ConnectCommonPart();
    protocol::rtmfp::ManagerImpl& impl() const { return *manager->impl; }
    // A far peer's stream with id n that opened at our listener.
    FakePeerStream* IncomingStream(uint8_t n);
    // The session of peer n, admitted or not; null when there is none.
    std::shared_ptr<protocol::rtmfp::Session> SessionOf(uint8_t n) const;
    // Marks piece ids as held by this channel's meta.
    void HoldPieces(int32_t pieceType, const std::vector<int64_t>& ids);

    FakeRtmfpClient client;
    RtmfpEvents events;
    std::shared_ptr<protocol::base::Pool> pool;
    std::shared_ptr<protocol::rtmfp::Manager> manager;
};

}  // namespace rtmfptest
