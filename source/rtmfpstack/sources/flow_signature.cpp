#include "flow_signature.h"

#include <algorithm>
#include <cstddef>

namespace rtmfplib {

namespace {

struct signature_rule {
    std::uint8_t bytes[6];
    std::uint32_t length;
    // false: the bytes are a prefix of any longer signature.
    bool exact;
    std::int32_t kind;
};

// Tried in this order: the longer, exact forms before their prefixes.
constexpr signature_rule rules[] = {
    {{0x54, 0x43, 0x04, 0xFA, 0x89, 0x00}, 6, true, 130},
    {{0x54, 0x43, 0x04, 0xFA, 0x89}, 5, false, 129},
    {{0x54, 0x43, 0x04, 0x00}, 4, true, 66},
    {{0x54, 0x43, 0x04}, 3, false, 65},
    {{0x47, 0x43, 0xFA, 0x89}, 4, true, 131},
    {{0x47, 0x43}, 2, true, 67},
};

bool matches(const signature_rule& rule, const std::uint8_t* bytes, std::uint32_t length) {
    if (rule.exact ? length != rule.length : length < rule.length) return false;
    return std::equal(rule.bytes, rule.bytes + rule.length, bytes);
}

}  // namespace

int classify_flow_signature(const std::uint8_t* bytes, std::uint32_t length, std::int32_t& kind) {
    kind = metadata_none;
    for (const auto& rule : rules) {
        if (matches(rule, bytes, length)) {
            kind = rule.kind;
            return 0;
        }
    }
    return 1;
}

}  // namespace rtmfplib
