#pragma once
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace core::common {

// Calls sink(item) for each item of text split at separator, without copying
// anything, and returns the number of items passed on. With maxItems > 0 the
// last item runs to the end, separators included. A separator at the very
// end yields no trailing item; empty items elsewhere are passed on unless
// skipEmpty is true. An empty separator or text yields nothing.
template <typename Sink>
int ForEachSplit(std::string_view text, std::string_view separator, Sink&& sink, int maxItems = 0,
                 bool skipEmpty = false) {
    if (separator.empty() || text.empty()) return 0;
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t found = text.find(separator, pos);
        const bool lastAllowed = maxItems > 0 && count + 1 == maxItems;
        const size_t end = (found == std::string_view::npos || lastAllowed) ? text.size() : found;
        const std::string_view item = text.substr(pos, end - pos);
        if (!(item.empty() && skipEmpty)) {
            sink(item);
            ++count;
        }
        if (end == text.size()) break;
        pos = end + separator.size();
    }
    return count;
}

// Splitting. Each form clears its output first and returns the number of items
// taken. Only the first `length` bytes are split (-1, 0 or less, or a length
// beyond the text: all of it). With maxItems > 0 the last item runs to the end,
// separators included. A separator at the very end yields no trailing item;
// empty items elsewhere are kept unless skipEmpty is true.
int SplitStringEx(const std::string& text, std::vector<std::string>& items, const std::string& separator,
                  int maxItems = 0, bool skipEmpty = false, int length = -1);
int SplitString(const std::string& text, std::vector<std::string>& items, char separator, int maxItems = 0,
                bool skipEmpty = false, int length = -1);
int SplitStringToList(const std::string& text, std::list<std::string>& items, const std::string& separator,
                      int maxItems = 0, bool skipEmpty = false, int length = -1);
int SplitStringToList(const std::string& text, std::list<std::string>& items, char separator, int maxItems = 0,
                      bool skipEmpty = false, int length = -1);
// A set keeps one copy of equal items; the count still counts every item taken.
int SplitStringToSet(const std::string& text, std::set<std::string>& items, const std::string& separator,
                     int maxItems = 0, bool skipEmpty = false, int length = -1);
int SplitStringToSet(const std::string& text, std::set<std::string>& items, char separator, int maxItems = 0,
                     bool skipEmpty = false, int length = -1);

// Parses "k=v&k2=v2" style lists into map (which is not cleared; later keys
// replace earlier ones). Returns the number of pairs stored.
int ParseKeyValues(const std::string& text, std::map<std::string, std::string>& map, const std::string& itemSeparator,
                   const std::string& keyValueSeparator, bool lowerKeys = false, bool trimKeys = false,
                   bool trimValues = false);

}  // namespace core::common
