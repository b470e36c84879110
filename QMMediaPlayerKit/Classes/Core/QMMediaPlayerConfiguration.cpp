#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

QMMediaPlayerConfiguration::QMMediaPlayerConfiguration() : logMessageFileDirectoryPath(defaultLogDirectory()) {}

std::string QMMediaPlayerConfiguration::defaultLogDirectory() {
    return (foundation::Sandbox::temporaryDirectory() / "QMMediaPlayerLogs").string() + "/";
}

void QMMediaPlayerConfiguration::resetLiveStream() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey(std::string(kPreferredQualityKeyPrefix) + "1");
    defaults.synchronize();
}
