#pragma once
#include <cstdint>

namespace logic::base {
class Media;
}

namespace protocol::base {

// A command a real-time stream channel sends to one of its sessions; each
// session kind reads the fields its types need.
class StreamCommand {
public:
    uint32_t type = 0;
    uint32_t timestamp = 0;
    uint32_t substream = 0;
    logic::base::Media* media = nullptr;  // not owned
    uint8_t flag = 0;
};

}  // namespace protocol::base
