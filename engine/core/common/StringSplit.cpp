#include "engine/core/common/StringSplit.h"

#include <functional>
#include <string_view>

#include "engine/core/common/StringUtil.h"

namespace core::common {
namespace {

using ItemSink = std::function<void(std::string_view)>;

int SplitInto(const std::string& text, std::string_view separator, int maxItems,
              bool skipEmpty, int length, const ItemSink& store) {
    if (separator.empty()) return 0;
    std::string_view part(text);
    if (length > 0 && static_cast<size_t>(length) <= text.size()) part = part.substr(0, length);
    if (part.empty()) return 0;

    int count = 0;
    size_t pos = 0;
    while (pos < part.size()) {
        size_t found = part.find(separator, pos);
        bool lastAllowed = maxItems > 0 && count + 1 == maxItems;
        size_t end = (found == std::string_view::npos || lastAllowed) ? part.size() : found;
        std::string_view item = part.substr(pos, end - pos);
        if (!(item.empty() && skipEmpty)) {
            store(item);
            ++count;
        }
        if (end == part.size()) break;
        pos = end + separator.size();
    }
    return count;
}

}  // namespace

int SplitStringEx(const std::string& text, std::vector<std::string>& items,
                  const std::string& separator, int maxItems, bool skipEmpty, int length) {
    items.clear();
    return SplitInto(text, separator, maxItems, skipEmpty, length,
                     [&](std::string_view item) { items.emplace_back(item); });
}

int SplitString(const std::string& text, std::vector<std::string>& items, char separator,
                int maxItems, bool skipEmpty, int length) {
    return SplitStringEx(text, items, std::string(1, separator), maxItems, skipEmpty, length);
}

int SplitStringToList(const std::string& text, std::list<std::string>& items,
                      const std::string& separator, int maxItems, bool skipEmpty, int length) {
    items.clear();
    return SplitInto(text, separator, maxItems, skipEmpty, length,
                     [&](std::string_view item) { items.emplace_back(item); });
}

int SplitStringToList(const std::string& text, std::list<std::string>& items, char separator,
                      int maxItems, bool skipEmpty, int length) {
    return SplitStringToList(text, items, std::string(1, separator), maxItems, skipEmpty,
                             length);
}

int SplitStringToSet(const std::string& text, std::set<std::string>& items,
                     const std::string& separator, int maxItems, bool skipEmpty, int length) {
    items.clear();
    return SplitInto(text, separator, maxItems, skipEmpty, length,
                     [&](std::string_view item) { items.emplace(item); });
}

int SplitStringToSet(const std::string& text, std::set<std::string>& items, char separator,
                     int maxItems, bool skipEmpty, int length) {
    return SplitStringToSet(text, items, std::string(1, separator), maxItems, skipEmpty,
                            length);
}

int ParseKeyValues(const std::string& text, std::map<std::string, std::string>& map,
                   const std::string& itemSeparator, const std::string& keyValueSeparator,
                   bool lowerKeys, bool trimKeys, bool trimValues) {
    std::vector<std::string> items;
    SplitStringEx(text, items, itemSeparator);
    int count = 0;
    std::vector<std::string> parts;
    for (const std::string& item : items) {
        if (SplitStringEx(item, parts, keyValueSeparator, 2) == 0) continue;
        std::string key = parts[0];
        if (lowerKeys) MakeLower(key);
        if (trimKeys) Trim(key);
        std::string value = parts.size() > 1 ? parts[1] : std::string();
        if (trimValues) Trim(value);
        map[key] = value;
        ++count;
    }
    return count;
}

}  // namespace core::common
