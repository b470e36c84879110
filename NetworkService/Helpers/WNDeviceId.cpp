#include "NetworkService/Helpers/WNDeviceId.h"

#include "platform/foundation/Uuid.h"
#include "platform/security/Keychain.h"

std::string WNDeviceId::keyChainValue() {
    auto& keychain = security::Keychain::shared();
    auto stored = keychain.passwordForService(kKeychainService, kKeychainAccount);
    if (stored && !stored->empty()) return *stored;
    std::string uuid = foundation::makeUuidString();
    keychain.setPassword(uuid, kKeychainService, kKeychainAccount);
    return uuid;
}
