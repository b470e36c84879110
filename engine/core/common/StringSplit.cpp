#include "engine/core/common/StringSplit.h"

#include <string_view>

#include "engine/core/common/StringUtil.h"

namespace core::common {
namespace {

// Only the first length bytes, when length is positive and within the text.
std::string_view Prefix(const std::string& text, int length) {
    std::string_view part(text);
    if (length > 0 && static_cast<size_t>(length) <= text.size()) part = part.substr(0, length);
    return part;
}

template <typename Container>
int SplitInto(const std::string& text, Container& items, std::string_view separator, int maxItems, bool skipEmpty,
              int length) {
    items.clear();
    return ForEachSplit(
        Prefix(text, length), separator,
        [&items](std::string_view item) { items.insert(items.end(), std::string(item)); }, maxItems, skipEmpty);
}

}  // namespace

int SplitStringEx(const std::string& text, std::vector<std::string>& items, const std::string& separator, int maxItems,
                  bool skipEmpty, int length) {
    return SplitInto(text, items, separator, maxItems, skipEmpty, length);
}

int SplitString(const std::string& text, std::vector<std::string>& items, char separator, int maxItems, bool skipEmpty,
                int length) {
    return SplitInto(text, items, std::string_view(&separator, 1), maxItems, skipEmpty, length);
}

int SplitStringToList(const std::string& text, std::list<std::string>& items, const std::string& separator,
                      int maxItems, bool skipEmpty, int length) {
    return SplitInto(text, items, separator, maxItems, skipEmpty, length);
}

int SplitStringToList(const std::string& text, std::list<std::string>& items, char separator, int maxItems,
                      bool skipEmpty, int length) {
    return SplitInto(text, items, std::string_view(&separator, 1), maxItems, skipEmpty, length);
}

int SplitStringToSet(const std::string& text, std::set<std::string>& items, const std::string& separator, int maxItems,
                     bool skipEmpty, int length) {
    return SplitInto(text, items, separator, maxItems, skipEmpty, length);
}

int SplitStringToSet(const std::string& text, std::set<std::string>& items, char separator, int maxItems,
                     bool skipEmpty, int length) {
    return SplitInto(text, items, std::string_view(&separator, 1), maxItems, skipEmpty, length);
}

int ParseKeyValues(const std::string& text, std::map<std::string, std::string>& map, const std::string& itemSeparator,
                   const std::string& keyValueSeparator, bool lowerKeys, bool trimKeys, bool trimValues) {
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
