#pragma once
#include <cstdint>

namespace rtmfplib {

// What a flow's metadata signature says the flow carries.
enum metadata_kind : std::int32_t {
    metadata_none = 9999,
};

// Sets kind to the signature's kind and returns 0, or leaves it at 9999 and
// returns non-zero for a signature of no known kind.
int classify_flow_signature(const std::uint8_t* bytes, std::uint32_t length, std::int32_t& kind);

}  // namespace rtmfplib
