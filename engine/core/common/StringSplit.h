#pragma once
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace core::common {

// Splitting. Each form clears its output first and returns the number of items
// taken. Only the first `length` bytes are split (-1, 0 or less, or a length
// beyond the text: all of it). With maxItems > 0 the last item runs to the end,
// separators included. A separator at the very end yields no trailing item;
// empty items elsewhere are kept unless skipEmpty is true.
int SplitStringEx(const std::string& text, std::vector<std::string>& items,
                  const std::string& separator, int maxItems = 0, bool skipEmpty = false,
                  int length = -1);
int SplitString(const std::string& text, std::vector<std::string>& items, char separator,
                int maxItems = 0, bool skipEmpty = false, int length = -1);
int SplitStringToList(const std::string& text, std::list<std::string>& items,
                      const std::string& separator, int maxItems = 0, bool skipEmpty = false,
                      int length = -1);
int SplitStringToList(const std::string& text, std::list<std::string>& items, char separator,
                      int maxItems = 0, bool skipEmpty = false, int length = -1);
// A set keeps one copy of equal items; the count still counts every item taken.
int SplitStringToSet(const std::string& text, std::set<std::string>& items,
                     const std::string& separator, int maxItems = 0, bool skipEmpty = false,
                     int length = -1);
int SplitStringToSet(const std::string& text, std::set<std::string>& items, char separator,
                     int maxItems = 0, bool skipEmpty = false, int length = -1);

// Parses "k=v&k2=v2" style lists into map (which is not cleared; later keys
// replace earlier ones). Returns the number of pairs stored.
int ParseKeyValues(const std::string& text, std::map<std::string, std::string>& map,
                   const std::string& itemSeparator, const std::string& keyValueSeparator,
                   bool lowerKeys = false, bool trimKeys = false, bool trimValues = false);

}  // namespace core::common
