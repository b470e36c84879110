#pragma once
#include <exception>

namespace protocol::cdn::rtmp {

// Thrown by the chunk codec on input it cannot follow; the throw point is the
// only information, so it carries no data.
class RTMPCodecFail : public std::exception {};

}  // namespace protocol::cdn::rtmp
