#include "veltra_tracker_ios/src/records/EnvironmentSetup.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"

namespace veltra {
namespace {

const char* const logName = "Environment";
const char* const keychainService = "com.zento.veltratracker";
const char* const keychainAccount = "auid";
const char* const bootTimeKey = "bootuptime";
// Boot times this close count as one boot: the kernel's value moves a
// little when the wall clock is set.
constexpr int64_t sameBootToleranceMs = 3000;

// Sets newBoot and returns the boot time the start id is made from.
int64_t settleBootTime(Environment& env, const EnvironmentSources& sources) {
    std::optional<int64_t> kernelBoot = sources.bootTimeMs ? sources.bootTimeMs() : std::nullopt;
    int64_t boot = kernelBoot.value_or(0);
    if (kernelBoot)
        trackerLog(logName, "boot up time:%lld", static_cast<long long>(boot));
    else
        trackerLog(logName, "Can't use sysctl");
    int64_t stored = sources.defaults->integerForKey(bootTimeKey);
    if (boot - stored <= sameBootToleranceMs) {
        env.newBoot = false;
        return stored;
    }
    sources.defaults->setInteger(boot, bootTimeKey);
    env.newBoot = true;
    return boot;
}

}  // namespace

std::optional<int64_t> kernelBootTimeMs() {
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        std::istringstream fields(line);
        std::string name;
        long long seconds = 0;
        if (fields >> name && name == "btime" && fields >> seconds && seconds > 0)
            return static_cast<int64_t>(seconds) * 1000;
    }
    return std::nullopt;
}

EnvironmentSources systemEnvironmentSources() {
    return {kernelBootTimeMs, &security::Keychain::shared(), &foundation::UserDefaults::standard()};
}

std::string deviceId(security::Keychain& keychain) {
    std::string id = keychain.passwordForService(keychainService, keychainAccount).value_or("");
    if (id.empty()) {
        id = newUuidString();
        // Kept only when the keychain can store it; the id still serves this call.
        keychain.setPassword(id, keychainService, keychainAccount);
    }
    if (id.empty()) {
        trackerLog(logName, "Can't get auid");
        return {};
    }
    return replaceAll(id, '-', "");
}

std::string initEnvironment(Environment& env, const EnvironmentSources& sources) {
    trackerLog(logName, "Start to initialize env");
    env.timestamp = currentTimeMs();

    int64_t boot = settleBootTime(env, sources);
    std::string device = deviceId(*sources.keychain);
    env.bootup = {boot, device + "_" + std::to_string(boot)};
    setProcessStartId(env.bootup.startId);
    trackerLog(logName, "start id:%s", env.bootup.startId.c_str());

    foundation::Device::Facts facts = foundation::Device::current();
    env.hardware.model = facts.model;
    setProcessDeviceModel(facts.model);

    env.os.type = 1;
    env.os.systemVersion.setText(facts.systemVersion);

    SimCard card;
    card.imei = device;
    env.phone.simCards.push_back(card);
    return device;
}

}  // namespace veltra
