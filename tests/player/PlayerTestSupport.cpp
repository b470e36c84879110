#include "tests/player/PlayerTestSupport.h"

#include <filesystem>
#include <set>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "analytics/KJAnalytics.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ServiceHosts.h"

namespace playertest {

std::shared_ptr<QMMediaPlayerConfiguration> RegisteredKitTest::applicationConfiguration() const {
    auto result = std::make_shared<QMMediaPlayerConfiguration>();
    result->vrsBackendPlatID = "16";
    result->vrsBackendSubplatID = "1606";
    result->liveBackendPlatID = "10";
    result->liveBackendSubplatID = "1051127002";
    result->appIdentifier = "3015";
    result->designatedLocalHLSServerPort = "0";
    result->useDistributionNetworkingApi = true;
    result->loggingOption = 2;
    result->logMessageFileDirectoryPath = logs.path().string() + "/";
    return result;
}

void RegisteredKitTest::SetUp() {
    configuration = applicationConfiguration();
    QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(configuration);
}

void RegisteredKitTest::TearDown() {
    QMMediaPlayerInfrastructureContext::resetForTesting();
    KJAnalytics::resetForTesting();
    net::ServiceHosts::shared().reload();
    auto& defaults = foundation::UserDefaults::standard();
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObjectForKey(key);
}

std::string dailyLogText(const std::string& directory) {
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().rfind("player-daily-", 0) == 0) files.insert(entry.path());
    std::string text;
    for (const auto& file : files) text += testsupport::readFile(file);
    return text;
}

}  // namespace playertest
