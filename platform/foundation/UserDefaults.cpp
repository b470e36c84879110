#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PlistSerialization.h"
#include "platform/foundation/Sandbox.h"

namespace foundation {
namespace {

std::string standardSuiteName() {
    std::string identifier = Bundle::main().bundleIdentifier();
    return identifier.empty() ? "com.korvanta.ipad" : identifier;
}

// A suite name becomes a file name: keep it inside the preferences folder.
std::string fileNameFor(const std::string& suiteName) {
    std::string name = suiteName;
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name + ".plist";
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(standardSuiteName());
    return defaults;
}

std::string UserDefaults::appGroupSuiteName() { return "group." + standardSuiteName(); }

UserDefaults& UserDefaults::appGroup() {
    static UserDefaults defaults(appGroupSuiteName());
    return defaults;
}

UserDefaults::UserDefaults(std::string suiteName, std::filesystem::path directory) : suiteName_(std::move(suiteName)) {
    if (directory.empty()) directory = Sandbox::preferencesDirectory();
    file_ = directory / fileNameFor(suiteName_);
    reload();
}

std::optional<PropertyList> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
    return optionalStringForKey(key).value_or(std::string());
}

std::optional<std::string> UserDefaults::optionalStringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value || !(value->stringValue() || value->isNumber() || value->boolValue())) return std::nullopt;
    return value->asString();
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? value->asInteger() : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? value->asDouble() : 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value && value->asBool();
}

bool UserDefaults::setObject(const PropertyList& value, const std::string& key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return true;
    }
    if (!PlistSerialization::toXml(value)) return false;
    std::lock_guard lock(mutex_);
    // The same value again changes nothing on disk: skip the write and its
    // sync (every start sets a few keys to what they already hold).
    if (auto it = values_.find(key); it != values_.end() && it->second == value && !dirty_) return true;
    values_[key] = value;
    dirty_ = true;
    persistLocked();
    return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) == 0) return;
    dirty_ = true;
    persistLocked();
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return !dirty_ || persistLocked();
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    values_.clear();
    dirty_ = false;
    auto stored = PlistSerialization::readFile(file_);
    if (stored && stored->dictionaryValue()) values_ = *stored->dictionaryValue();
}

bool UserDefaults::persistLocked() {
    // On a failed write the values stay in memory and the next change or
    // synchronize tries again.
    if (!PlistSerialization::writeFile(PropertyList(values_), file_)) return false;
    dirty_ = false;
    return true;
}

}  // namespace foundation
