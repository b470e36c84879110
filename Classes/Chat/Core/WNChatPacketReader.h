#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Classes/Chat/Core/WNChatPacket.h"

// Cuts the chat stream into packets. Bytes are appended as they arrive;
// every complete packet is handed out at once, in order, and the consumed
// front is dropped only once per chunk, not once per packet.
class WNChatPacketReader {
public:
    using Handler = std::function<void(const WNChatPacketHeader& header, std::string_view body)>;
    enum class Result { Ok, BodyTooLong };

    // Appends the chunk and hands every complete packet to the handler.
    // BodyTooLong when a header announces more than kMaxBodyLength; the
    // stream cannot be trusted after that and the reader keeps nothing.
    Result append(std::string_view chunk, const Handler& handler);
    // Forgets whatever part of a packet is held (a new connection starts clean).
    void reset();
    // Bytes held that do not form a whole packet yet.
    size_t pending() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    size_t start_ = 0;
};
