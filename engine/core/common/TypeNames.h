#pragma once

namespace core::common {

// Channel kinds: 0 "vod", 1 "live", 2 "download", 3 "stream", else "unknown".
const char* GetChannelTypeName(int type);
// Piece types: 0 "tn", 1 "pn", else "unknown".
const char* GetPieceTypeName(int type);

}  // namespace core::common
