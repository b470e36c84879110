#include "engine/core/common/ByteRange.h"

#include <algorithm>

#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringUtil.h"

namespace core::common {
namespace {

std::string Trimmed(std::string text) { return Trim(text); }

}  // namespace

bool ByteRange::Parse(const std::string& header, ByteRange& range) {
    range = ByteRange();
    const std::string value = Trimmed(header);
    const size_t equals = value.find('=');
    if (equals == std::string::npos || CompareString(Trimmed(value.substr(0, equals)), "bytes", true) != 0) {
        return false;
    }
    // Only the first range of a list is served.
    const size_t comma = value.find(',', equals);
    const std::string firstRange =
        Trimmed(value.substr(equals + 1, comma == std::string::npos ? std::string::npos : comma - equals - 1));
    const size_t dash = firstRange.find('-');
    if (dash == std::string::npos) return false;
    const std::string firstText = Trimmed(firstRange.substr(0, dash));
    const std::string lastText = Trimmed(firstRange.substr(dash + 1));
    if (firstText.empty()) {
        return ParseDecimal64(lastText, range.suffixLength);
    }
    if (!ParseDecimal64(firstText, range.first)) return false;
    if (lastText.empty()) return true;
    return ParseDecimal64(lastText, range.last) && range.last >= range.first;
}

bool ByteRange::Resolve(int64_t size, Span& span) const {
    if (size <= 0) return false;
    if (suffixLength >= 0) {
        if (suffixLength == 0) return false;
        span.first = size - std::min(suffixLength, size);
        span.last = size - 1;
        return true;
    }
    if (first < 0 || first >= size) return false;
    span.first = first;
    span.last = last < 0 ? size - 1 : std::min(last, size - 1);
    return true;
}

}  // namespace core::common
