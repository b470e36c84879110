#pragma once
#include "engine/logic/rtlstream/HttpPDOut.h"
#include "engine/logic/rtlstream/TSfromRTMPBase.h"

namespace logic::rtlstream {

// A real-time stream as one endless MPEG-TS answer. The send buffer holds
// 100 packets, so a flush normally carries whole packets.
class TSHttpOut : public TSfromRTMPBase, public HttpPDOut {
public:
    static constexpr size_t kSendBufferSize = 100 * core::media::lib::TsMuxer::kPacketSize;

    TSHttpOut() : TSfromRTMPBase(static_cast<HttpPDOut*>(this)) { SizeSendBuffer(kSendBufferSize); }

    void stop() override { Finish(); }
};

}  // namespace logic::rtlstream
