#include "Classes/Helpers/Extensions/NSDictionaryAdditions.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/foundation/Numbers.h"

namespace {

using foundation::PropertyList;

// The value under the key, or null when absent or null.
const PropertyList* presentValue(const PropertyList::Dictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || it->second.isNull()) return nullptr;
    return &it->second;
}

// strptime in the C locale, so English day and month names parse on any device.
bool parseTime(const std::string& text, const char* pattern, std::tm& fields) {
    locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous = uselocale(cLocale);
    std::memset(&fields, 0, sizeof fields);
    const char* end = strptime(text.c_str(), pattern, &fields);
    uselocale(previous);
    freelocale(cLocale);
    return end != nullptr && *end == '\0';
}

}  // namespace

bool NSDictionaryAdditions::getBoolValueForKey(const Dictionary& dictionary, const std::string& key,
                                               bool defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    return value ? value->asBool() : defaultValue;
}

int NSDictionaryAdditions::getIntValueForKey(const Dictionary& dictionary, const std::string& key, int defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    return value ? foundation::clampedInteger<int>(value->asInteger()) : defaultValue;
}

long NSDictionaryAdditions::getIntegerValueForKey(const Dictionary& dictionary, const std::string& key,
                                                  long defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    return value ? foundation::clampedInteger<long>(value->asInteger()) : defaultValue;
}

float NSDictionaryAdditions::getFloatValueForKey(const Dictionary& dictionary, const std::string& key,
                                                 float defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    if (!value) return defaultValue;
    // A double past float's range would be undefined as a float: held at its end.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value->asDouble(), -kFloatMax, kFloatMax));
}

long long NSDictionaryAdditions::getLongLongValueValueForKey(const Dictionary& dictionary, const std::string& key,
                                                             long long defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    return value ? static_cast<long long>(value->asInteger()) : defaultValue;
}

std::string NSDictionaryAdditions::getStringValueForKey(const Dictionary& dictionary, const std::string& key,
                                                        const std::string& defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    if (!value) return defaultValue;
    return value->stringValue() ? *value->stringValue() : std::string();
}

foundation::PropertyList NSDictionaryAdditions::getValueForKey(const Dictionary& dictionary, const std::string& key,
                                                               const foundation::PropertyList& defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    return value ? *value : defaultValue;
}

time_t NSDictionaryAdditions::getTimeValueForKey(const Dictionary& dictionary, const std::string& key,
                                                 time_t defaultValue) {
    const PropertyList* value = presentValue(dictionary, key);
    if (!value || !value->stringValue()) return defaultValue;
    std::tm fields{};
    if (!parseTime(*value->stringValue(), "%a %b %d %H:%M:%S %z %Y", fields) &&
        !parseTime(*value->stringValue(), "%a, %d %b %Y %H:%M:%S %z", fields))
        return defaultValue;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

ui::Point NSDictionaryAdditions::getPointForKey(const Dictionary& dictionary, const std::string& xKey,
                                                const std::string& yKey, ui::Point defaultValue) {
    return {getFloatValueForKey(dictionary, xKey, static_cast<float>(defaultValue.x)),
            getFloatValueForKey(dictionary, yKey, static_cast<float>(defaultValue.y))};
}
