#include "engine/core/supernode/HttpHead.h"

#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"

namespace core::supernode {

bool HttpHead::Read(const std::string& block) {
    std::vector<std::string> lines;
    start.clear();
    fields.clear();
    if (common::SplitString(block, lines, '\n') == 0) return false;
    common::SplitString(lines.front(), start, ' ', 3);
    for (std::string& part : start) common::Trim(part);
    fields.reserve(lines.size());
    for (const std::string& line : lines) {
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        common::MakeLower(common::Trim(name));
        common::Trim(value);
        fields.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

}  // namespace core::supernode
