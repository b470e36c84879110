#pragma once
#include <cstddef>
#include <cstdint>

namespace core::common {

// SHA-1 compression of whole 64-byte blocks into state (five words).
using Sha1BlockFunction = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);

// Plain C++, for any processor.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
// The x86 SHA extensions; only on processors that have them.
void Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* blocks, size_t count);
bool HasShaExtensions();

// The fastest form this processor runs, chosen once.
Sha1BlockFunction BestSha1Blocks();

}  // namespace core::common
