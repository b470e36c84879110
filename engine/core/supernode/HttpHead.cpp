#include "engine/core/supernode/HttpHead.h"

#include <algorithm>

#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"

namespace core::supernode {

bool HttpHead::Read(std::string_view block) {
    using common::TrimmedView;
    start.clear();
    fields.clear();
    if (block.empty()) return false;
    fields.reserve(static_cast<size_t>(std::count(block.begin(), block.end(), '\n')) + 1);
    common::ForEachSplit(block, "\n", [this](std::string_view line) {
        if (fields.empty()) {
            start.reserve(3);
            common::ForEachSplit(
                line, " ", [this](std::string_view part) { start.emplace_back(TrimmedView(part)); }, 3);
        }
        const size_t colon = line.find(':');
        std::string name(TrimmedView(line.substr(0, colon)));
        common::MakeLower(name);
        const std::string_view value =
            colon == std::string_view::npos ? std::string_view() : TrimmedView(line.substr(colon + 1));
        fields.emplace_back(std::move(name), std::string(value));
    });
    return true;
}

}  // namespace core::supernode
