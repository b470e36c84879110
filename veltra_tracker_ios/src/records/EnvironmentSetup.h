#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "veltra_tracker_ios/src/records/Environment.h"

namespace foundation {
class UserDefaults;
}
namespace security {
class Keychain;
}

namespace veltra {

// Where the tracker's start-up reads the device's identity. The system's
// own by default; tests give their own.
struct EnvironmentSources {
    // The kernel's boot time in ms since the epoch; none when it cannot be had.
    std::function<std::optional<int64_t>()> bootTimeMs;
    security::Keychain* keychain = nullptr;
    foundation::UserDefaults* defaults = nullptr;
};

EnvironmentSources systemEnvironmentSources();

// The boot time that /proc/stat gives, whole seconds in ms.
std::optional<int64_t> kernelBootTimeMs();

// The tracker's device id: a UUID made once and kept in the keychain,
// without its "-" (32 hexadecimal characters); empty when no id can be had.
std::string deviceId(security::Keychain& keychain);

// The start-up filling: boot time and start id (a boot within 3000 ms of the
// stored one is the same boot, and needs no new environment report), device
// model, system and the SIM card entry; sets the process-wide start id and
// device model. Returns the device id it used, so that one start-up uses one
// id even where the keychain cannot keep a new one.
std::string initEnvironment(Environment& env, const EnvironmentSources& sources);

}  // namespace veltra
