#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/common/Singleton.h"

// The namespace names the local server these sessions serve; the files sit
// in core because the real-time channels' RTP output derives from the session.
namespace core::entrance::rtl {

// The local UDP port pairs of RTP sessions: an even RTP port and the odd
// RTCP port above it, from 50000 up to 59999. A pair stays taken from the
// session's open to its teardown, so no two sessions ever share one. The
// search starts where the previous one stopped and wraps once round the
// range. Engine thread only.
class RTPPortResourcePool : public common::Singleton<RTPPortResourcePool> {
public:
    static constexpr uint32_t kLowestPort = 50000;
    static constexpr uint32_t kEndPort = 60000;  // exclusive
    static constexpr uint32_t kFirstPort = 52685;

    // Binds both sockets of a pair; false when either port is busy.
    using PairBinder = std::function<bool(uint16_t rtpPort)>;

    RTPPortResourcePool();

    // The RTP port of the first free pair that bind accepts, now marked
    // taken; 0 when every pair is taken or refused.
    uint16_t Assign(const PairBinder& bind);
    // Gives ports back; ports outside the range are ignored.
    void Release(uint32_t rtpPort, uint32_t rtcpPort);
    bool IsTaken(uint32_t port) const;
    uint32_t TakenCount() const;

private:
    bool TryPair(uint32_t port, const PairBinder& bind) const;
    void Mark(uint32_t port, bool taken);

    uint32_t next_ = kFirstPort;
    std::vector<uint8_t> taken_;
};

}  // namespace core::entrance::rtl
