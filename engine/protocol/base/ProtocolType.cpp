#include "engine/protocol/base/ProtocolType.h"

namespace protocol::base {

const char* GetProtocolName(int32_t protocolType) {
    static const char* const kNames[] = {"reserved", "cdn", "rtmfp", "websocket", "webrtc", "localcache"};
    if (protocolType < kProtocolReserved || protocolType > kProtocolLocalCache) return "unknown";
    return kNames[protocolType];
}

}  // namespace protocol::base
