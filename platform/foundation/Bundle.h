#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace foundation {

// The application bundle: the information dictionary (Info.plist) and the
// named resources of the resources folder (WN_RESOURCES, else the source
// tree's resources/).
class Bundle {
public:
    static Bundle& main();
    explicit Bundle(std::filesystem::path resourceDirectory);

    const std::filesystem::path& resourcePath() const { return resources_; }
    const PropertyList::Dictionary& infoDictionary() const;
    // The value's text, or empty when the key is absent.
    std::string infoString(const std::string& key) const;
    const PropertyList* objectForInfoDictionaryKey(const std::string& key) const;

    std::string bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
    std::string name() const { return infoString("CFBundleName"); }
    std::string shortVersion() const { return infoString("CFBundleShortVersionString"); }
    std::string buildVersion() const { return infoString("CFBundleVersion"); }

    // "name.type" (or "name" when type is empty) in the resources folder,
    // when it exists there. Names that climb out of the folder are refused.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type = {}) const;

    // Reads Info.plist again (tests that change WN_RESOURCES).
    void reload();

private:
    std::filesystem::path resources_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable PropertyList::Dictionary info_;
};

}  // namespace foundation
