#include "platform/foundation/Bundle.h"

#include <cstdlib>

#include "platform/foundation/PlistSerialization.h"

#ifndef WN_DEFAULT_RESOURCES
#define WN_DEFAULT_RESOURCES "resources"
#endif

namespace foundation {
namespace {

std::filesystem::path resourcesFolder() {
    if (const char* folder = std::getenv("WN_RESOURCES"); folder && *folder) return folder;
    return WN_DEFAULT_RESOURCES;
}

bool isPlainName(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    return name != "." && name != "..";
}

}  // namespace

Bundle& Bundle::main() {
    static Bundle bundle(resourcesFolder());
    return bundle;
}

Bundle::Bundle(std::filesystem::path resourceDirectory) : resources_(std::move(resourceDirectory)) {}

const PropertyList::Dictionary& Bundle::infoDictionary() const {
    std::lock_guard lock(mutex_);
    if (!loaded_) {
        auto info = PlistSerialization::readFile(resources_ / "Info.plist");
        if (info && info->dictionaryValue()) info_ = *info->dictionaryValue();
        loaded_ = true;
    }
    return info_;
}

const PropertyList* Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    const auto& info = infoDictionary();
    auto it = info.find(key);
    return it == info.end() ? nullptr : &it->second;
}

std::string Bundle::infoString(const std::string& key) const {
    const PropertyList* value = objectForInfoDictionaryKey(key);
    return value ? value->asString() : std::string();
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    std::string file = type.empty() ? name : name + "." + type;
    if (!isPlainName(file)) return std::nullopt;
    std::filesystem::path path = resources_ / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

void Bundle::reload() {
    std::lock_guard lock(mutex_);
    resources_ = resourcesFolder();
    info_.clear();
    loaded_ = false;
}

}  // namespace foundation
