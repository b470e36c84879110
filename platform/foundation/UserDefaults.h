#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace foundation {

// Persistent key-value settings of one domain, kept as a property-list file
// "<domain>.plist" under Library/Preferences. Every change is written through
// at once, so values survive a restart without an explicit synchronize.
// Safe to use from any thread.
class UserDefaults {
public:
    // The application's own domain (its bundle identifier).
    static UserDefaults& standard();
    // The shared app-group domain, "group." followed by the bundle identifier.
    static UserDefaults& appGroup();
    static std::string appGroupSuiteName();

    // A domain stored in directory (Library/Preferences when empty).
    explicit UserDefaults(std::string suiteName, std::filesystem::path directory = {});

    const std::string& suiteName() const { return suiteName_; }
    const std::filesystem::path& filePath() const { return file_; }

    std::optional<PropertyList> objectForKey(const std::string& key) const;
    // Lenient readings (numbers from texts and back); absent gives the zero value.
    std::string stringForKey(const std::string& key) const;
    std::optional<std::string> optionalStringForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;

    // Storing null is the same as removing the key. A value a property list
    // cannot hold (a null inside a collection) is refused: returns false.
    bool setObject(const PropertyList& value, const std::string& key);
    void setString(const std::string& value, const std::string& key) { setObject(PropertyList(value), key); }
    void setInteger(int64_t value, const std::string& key) {
        setObject(PropertyList(static_cast<long long>(value)), key);
    }
    void setDouble(double value, const std::string& key) { setObject(PropertyList(value), key); }
    void setBool(bool value, const std::string& key) { setObject(PropertyList(value), key); }
    void removeObjectForKey(const std::string& key);

    PropertyList::Dictionary dictionaryRepresentation() const;
    // Writes the values now; returns whether the file is up to date.
    bool synchronize();
    // Forgets the in-memory values and reads the file again.
    void reload();

private:
    bool persistLocked();

    std::string suiteName_;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    PropertyList::Dictionary values_;
    bool dirty_ = false;
};

}  // namespace foundation
