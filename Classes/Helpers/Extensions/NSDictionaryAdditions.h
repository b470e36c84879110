#pragma once
#include <ctime>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Geometry.h"

// Typed getters with defaults over a dictionary of decoded values. A missing
// key or a null value gives the default; otherwise the value is read
// leniently (texts with leading digits give their number).
class NSDictionaryAdditions {
public:
    using Dictionary = foundation::PropertyList::Dictionary;

    static bool getBoolValueForKey(const Dictionary& dictionary, const std::string& key, bool defaultValue);
    static int getIntValueForKey(const Dictionary& dictionary, const std::string& key, int defaultValue);
    static long getIntegerValueForKey(const Dictionary& dictionary, const std::string& key, long defaultValue);
    static float getFloatValueForKey(const Dictionary& dictionary, const std::string& key, float defaultValue);
    static long long getLongLongValueValueForKey(const Dictionary& dictionary, const std::string& key,
                                                 long long defaultValue);
    // A present value that is not a text gives "".
    static std::string getStringValueForKey(const Dictionary& dictionary, const std::string& key,
                                            const std::string& defaultValue);
    static foundation::PropertyList getValueForKey(const Dictionary& dictionary, const std::string& key,
                                                   const foundation::PropertyList& defaultValue);
    // A text in "%a %b %d %H:%M:%S %z %Y" or "%a, %d %b %Y %H:%M:%S %z",
    // read as the device's local time (the zone in the text is not applied),
    // as seconds since 1970.
    static time_t getTimeValueForKey(const Dictionary& dictionary, const std::string& key, time_t defaultValue);
    static ui::Point getPointForKey(const Dictionary& dictionary, const std::string& xKey, const std::string& yKey,
                                    ui::Point defaultValue);
};
