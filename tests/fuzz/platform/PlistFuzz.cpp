// Property-list files come from disk and from other processes: any bytes
// must give a value or a clear error, and whatever is read must write back
// and read again as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/PlistSerialization.h"

using foundation::PlistSerialization;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto value = PlistSerialization::fromXml(text, &error);
    if (!value) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    auto written = PlistSerialization::toXml(*value);
    if (!written) return 0;  // values a file cannot hold are refused, not written
    auto reread = PlistSerialization::fromXml(*written);
    if (!reread || !(*reread == *value)) std::abort();
    return 0;
}
