#include "tests/support/MemoryBound.h"

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace testsupport {

int64_t memoryBoundKiB(int64_t plainKiB) { return plainKiB * WN_SANITIZER_MEMORY_SCALE; }

void keepSanitizerQuarantineSmall() {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string value = options ? options : "";
    if (value.find("quarantine_size_mb") != std::string::npos) return;
    setenv("ASAN_OPTIONS", (value.empty() ? value : value + ":").append("quarantine_size_mb=4").c_str(), 1);
}

void emptySanitizerQuarantine() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
}

}  // namespace testsupport
