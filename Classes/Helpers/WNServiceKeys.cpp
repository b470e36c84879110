#include "Classes/Helpers/WNServiceKeys.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PlistSerialization.h"

namespace {

struct Store {
    std::mutex mutex;
    std::optional<foundation::PropertyList> values;
};

Store& store() {
    static Store instance;
    return instance;
}

std::optional<std::filesystem::path> settingsFile() {
    if (const char* file = std::getenv("WN_SERVICE_KEYS_FILE"); file && *file) return std::filesystem::path(file);
    return foundation::Bundle::main().pathForResource("ServiceKeys", "plist");
}

foundation::PropertyList load() {
    auto file = settingsFile();
    if (!file) return foundation::PropertyList::Dictionary{};
    auto values = foundation::PlistSerialization::readFile(*file);
    return values && values->dictionaryValue() ? *values : foundation::PropertyList::Dictionary{};
}

}  // namespace

std::string WNServiceKeys::value(const std::string& name) {
    std::lock_guard lock(store().mutex);
    if (!store().values) store().values = load();
    const auto* entry = store().values->find(name);
    return entry ? entry->asString() : std::string();
}

void WNServiceKeys::reload() {
    std::lock_guard lock(store().mutex);
    store().values.reset();
}
