#include "rtmfp_message.h"

namespace rtmfplib {

Message* Message::create(std::uint32_t id) { return new Message(id); }

void Message::release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

}  // namespace rtmfplib
