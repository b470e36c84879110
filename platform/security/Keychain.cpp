#include "platform/security/Keychain.h"

#include <sys/stat.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PlistSerialization.h"
#include "platform/foundation/Sandbox.h"

namespace security {
namespace {

using foundation::PropertyList;

// The file holds { service: { account: <data> } }.
PropertyList::Dictionary load(const std::filesystem::path& file) {
    auto stored = foundation::PlistSerialization::readFile(file);
    if (!stored || !stored->dictionaryValue()) return {};
    return *stored->dictionaryValue();
}

bool save(const std::filesystem::path& file, const PropertyList::Dictionary& items) {
    auto xml = foundation::PlistSerialization::toXml(PropertyList(items));
    if (!xml) return false;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    ::chmod(file.parent_path().c_str(), 0700);
    return foundation::AtomicFile::write(file, *xml, 0600);
}

}  // namespace

Keychain& Keychain::shared() {
    static Keychain keychain(foundation::Sandbox::libraryDirectory() / "Keychains" / "keychain.plist");
    return keychain;
}

Keychain::Keychain(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<Keychain::Bytes> Keychain::passwordDataForService(const std::string& service,
                                                                const std::string& account) const {
    std::lock_guard lock(mutex_);
    PropertyList items(load(file_));
    const PropertyList* accounts = items.find(service);
    const PropertyList* item = accounts ? accounts->find(account) : nullptr;
    if (!item || !item->dataValue()) return std::nullopt;
    return *item->dataValue();
}

std::optional<std::string> Keychain::passwordForService(const std::string& service, const std::string& account) const {
    auto data = passwordDataForService(service, account);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

bool Keychain::setPasswordData(const Bytes& data, const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    PropertyList::Dictionary items = load(file_);
    PropertyList& accounts = items[service];
    if (!accounts.dictionaryValue()) accounts = PropertyList::Dictionary{};
    (*accounts.dictionaryValue())[account] = PropertyList(data);
    return save(file_, items);
}

bool Keychain::setPassword(const std::string& password, const std::string& service, const std::string& account) {
    return setPasswordData(Bytes(password.begin(), password.end()), service, account);
}

bool Keychain::deletePassword(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    PropertyList::Dictionary items = load(file_);
    auto accounts = items.find(service);
    if (accounts == items.end() || !accounts->second.dictionaryValue()) return false;
    if (accounts->second.dictionaryValue()->erase(account) == 0) return false;
    if (accounts->second.dictionaryValue()->empty()) items.erase(accounts);
    return save(file_, items);
}

}  // namespace security
