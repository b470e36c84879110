#pragma once
#include <string>

// The device id the service requests carry: a UUID made on first use and kept
// in the keychain.
class WNDeviceId {
public:
    static constexpr const char* kKeychainService = "com.korvanta.ludovex";
    static constexpr const char* kKeychainAccount = "uuid";

    static std::string keyChainValue();
};
