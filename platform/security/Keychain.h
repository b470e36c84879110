#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace security {

// Generic-password items, found by service and account. They live in one
// property-list file under the data root that only the owner may read or
// write (mode 0600, in a 0700 folder).
class Keychain {
public:
    using Bytes = std::vector<uint8_t>;

    // Library/Keychains/keychain.plist under the data root.
    static Keychain& shared();
    explicit Keychain(std::filesystem::path file);

    const std::filesystem::path& filePath() const { return file_; }

    std::optional<std::string> passwordForService(const std::string& service, const std::string& account) const;
    std::optional<Bytes> passwordDataForService(const std::string& service, const std::string& account) const;
    // Adds or replaces the item; false when the file cannot be written.
    bool setPassword(const std::string& password, const std::string& service, const std::string& account);
    bool setPasswordData(const Bytes& data, const std::string& service, const std::string& account);
    // True when an item was removed.
    bool deletePassword(const std::string& service, const std::string& account);

private:
    mutable std::mutex mutex_;
    std::filesystem::path file_;
};

}  // namespace security
