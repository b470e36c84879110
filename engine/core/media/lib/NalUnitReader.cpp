#include "engine/core/media/lib/NalUnitReader.h"

namespace core::media::lib {

void NalUnitReader::Next() {
    if (!valid) return;
    const size_t left = static_cast<size_t>(end - cursor);
    if (lengthSize < 1 || lengthSize > 4 || left < static_cast<size_t>(lengthSize)) {
        valid = false;
        return;
    }
    size_t length = 0;
    for (int i = 0; i < lengthSize; ++i) length = (length << 8) | cursor[i];
    if (left - lengthSize < length) {
        valid = false;
        return;
    }
    unitStart = cursor + lengthSize;
    unitLength = length;
    cursor = unitStart + length;
}

}  // namespace core::media::lib
