#pragma once
#include <cstdint>

namespace testsupport {

// Bounds on the memory a process grows by, for the build the tests run in.
// A test states what it allows a plain build; a program it starts is built
// with the same sanitizer as the test. Under ThreadSanitizer each byte a
// process touches has shadow and meta memory beside it, a few times its
// size; under AddressSanitizer an eighth more, with red zones around each
// block, and freed memory waits in a quarantine before it is reused.

// The growth to allow a process of this build where a plain one is allowed
// plainKiB.
int64_t memoryBoundKiB(int64_t plainKiB);

// Programs started after this call keep a quarantine of 4 MB in place of
// AddressSanitizer's 256 MB, so buffers they freed and took again do not
// count as growth. Leaves a size ASAN_OPTIONS already gives.
void keepSanitizerQuarantineSmall();

// Returns what this process keeps in its own quarantine, so a figure taken
// next counts only what it still holds.
void emptySanitizerQuarantine();

}  // namespace testsupport
