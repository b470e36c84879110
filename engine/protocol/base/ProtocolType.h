#pragma once
#include <cstdint>

namespace protocol::base {

// Transport numbers as logs and reports name them.
enum ProtocolType : int32_t {
    kProtocolReserved = 0,
    kProtocolCdn = 1,
    kProtocolRtmfp = 2,
    kProtocolWebsocket = 3,
    kProtocolWebrtc = 4,
    kProtocolLocalCache = 5,
};

// "reserved", "cdn", "rtmfp", "websocket", "webrtc", "localcache", else
// "unknown".
const char* GetProtocolName(int32_t protocolType);

}  // namespace protocol::base
