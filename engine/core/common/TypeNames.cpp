#include "engine/core/common/TypeNames.h"

namespace core::common {

const char* GetChannelTypeName(int type) {
    static const char* const kNames[] = {"vod", "live", "download", "stream"};
    return type >= 0 && type < 4 ? kNames[type] : "unknown";
}

const char* GetPieceTypeName(int type) {
    static const char* const kNames[] = {"tn", "pn"};
    return type >= 0 && type < 2 ? kNames[type] : "unknown";
}

}  // namespace core::common
