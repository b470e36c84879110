#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

// Small property-list files in the Caches directory, named "<name>.plist":
// the last good copy of lists the pages show while offline.
class WNPlist {
public:
    static std::filesystem::path fileLocation(const std::string& name);
    // The stored array, or none when the file is missing, unreadable or not an array.
    static std::optional<foundation::PropertyList::Array> getPlistArrayWithName(const std::string& name);
    static std::optional<foundation::PropertyList::Dictionary> getPlistDictionaryWithName(const std::string& name);
    // Replaces the file atomically; false (and the previous file kept) when
    // the value cannot be written as a property list or the write fails.
    static bool saveToPlist(const std::string& name, const foundation::PropertyList& data);
    // Stores an empty array.
    static bool clearPlist(const std::string& name);
};
