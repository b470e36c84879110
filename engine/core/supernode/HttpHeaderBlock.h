#pragma once
#include <cstdint>
#include <string_view>

namespace core {
namespace supernode {

// Whether the header block at the front of received bytes breaks the limit.
// A block whose end lies within the limit is fine even when body bytes
// behind it make the buffer longer; a block with no end yet is judged by
// everything received so far.
inline bool HeaderBlockTooLong(std::string_view received, int64_t limit) {
    const size_t end = received.find("\r\n\r\n");
    const size_t measured = end == std::string_view::npos ? received.size() : end;
    return static_cast<int64_t>(measured) > limit;
}

}  // namespace supernode
}  // namespace core
