#include "engine/core/common/ContentRange.h"

#include <string_view>

#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringUtil.h"

namespace core::common {

bool ContentRange::Parse(const std::string& header, ContentRange& range) {
    range = ContentRange();
    const std::string_view value = TrimmedView(header);
    const size_t space = value.find(' ');
    if (space == std::string_view::npos || CompareString(std::string(value.substr(0, space)), "bytes", true) != 0) {
        return false;
    }
    const std::string_view span = TrimmedView(value.substr(space + 1));
    const size_t dash = span.find('-');
    const size_t slash = span.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return false;
    ContentRange parsed;
    if (!ParseDecimal64(span.substr(0, dash), parsed.first) ||
        !ParseDecimal64(span.substr(dash + 1, slash - dash - 1), parsed.last) || parsed.last < parsed.first) {
        return false;
    }
    const std::string_view total = span.substr(slash + 1);
    if (total != "*" && (!ParseDecimal64(total, parsed.total) || parsed.last >= parsed.total)) return false;
    range = parsed;
    return true;
}

}  // namespace core::common
