#include "NetworkService/Helpers/WNPlist.h"

#include "platform/foundation/PlistSerialization.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/Log.h"

using foundation::PropertyList;

std::filesystem::path WNPlist::fileLocation(const std::string& name) {
    return foundation::Sandbox::cachesDirectory() / (name + ".plist");
}

std::optional<PropertyList::Array> WNPlist::getPlistArrayWithName(const std::string& name) {
    auto stored = foundation::PlistSerialization::readFile(fileLocation(name));
    if (!stored || !stored->arrayValue()) return std::nullopt;
    return *stored->arrayValue();
}

std::optional<PropertyList::Dictionary> WNPlist::getPlistDictionaryWithName(const std::string& name) {
    auto stored = foundation::PlistSerialization::readFile(fileLocation(name));
    if (!stored || !stored->dictionaryValue()) return std::nullopt;
    return *stored->dictionaryValue();
}

bool WNPlist::saveToPlist(const std::string& name, const PropertyList& data) {
    std::string error;
    if (foundation::PlistSerialization::writeFile(data, fileLocation(name), &error)) return true;
    WN_LOG_ERROR_TEXT("plist " + name + " not written: " + error);
    return false;
}

bool WNPlist::clearPlist(const std::string& name) { return saveToPlist(name, PropertyList(PropertyList::Array{})); }
