#pragma once
#include <cstdint>

namespace veltra {

// What tells one kind of report from another on the wire and in the cache.
struct MsgKind {
    const char* name;           // log name of the message class
    uint8_t typeCode;           // first byte of the frame header
    const char* folder;         // folder under "Unsent/"
    const char* pathLogFormat;  // line logged with the cache path; null for none
};

namespace MsgKinds {
extern const MsgKind Env;
extern const MsgKind App;
extern const MsgKind Event;
extern const MsgKind VideoPlay;
extern const MsgKind MusicPlay;
extern const MsgKind Widget;

// The kinds in the order the cache is visited.
inline constexpr int kFolderCount = 6;
const MsgKind& byFolderIndex(int index);
}  // namespace MsgKinds

}  // namespace veltra
