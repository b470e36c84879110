#include "engine/core/common/Crc32.h"

#include <zlib.h>

namespace core::common {

uint32_t Crc32(const void* buffer, int32_t length) {
    if (length <= 0) return 0;
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(buffer), static_cast<uInt>(length)));
}

}  // namespace core::common
