#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace logic::base {

// A reusable frame buffer: when its last shared reference goes it is emptied
// (capacity kept) and returned to the pool it came from.
using MediaPayloadBuffer = std::vector<uint8_t>;
using SharedPayloadBuffer = std::shared_ptr<MediaPayloadBuffer>;

}  // namespace logic::base
