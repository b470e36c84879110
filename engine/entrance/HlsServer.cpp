#include "engine/entrance/HlsServer.h"

#include <algorithm>
#include <chrono>

#include "engine/core/common/EngineThread.h"
#include "engine/core/common/File.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/LogPipe.h"
#include "engine/entrance/RTSPServerFilter.h"
#include "engine/entrance/SystemSnapshot.h"
#include "engine/logic/ChannelFactory.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/download/HttpManager.h"
#include "engine/tools/collector/SupportSession.h"
#include "engine/tools/speedtest/SpeedTest.h"
#include "platform/foundation/Asio.h"

namespace core::entrance {

using namespace core::common::log_names;

namespace {

constexpr LogScope kHlsServerLog{"core::entrance::HlsServer"};

}  // namespace

HlsServer::HlsServer(int64_t moduleStartTime, boost::asio::io_context& ioService, std::shared_ptr<LogPipe> logPipe)
    : supernode::HttpServer(kServerName, ioService, this),
      moduleStartTime(moduleStartTime),
      ioService_(ioService),
      environment_(*supernode::Enviroment::Instance()),
      logPipe_(std::move(logPipe)),
      system_(std::make_unique<SystemSnapshot>()),
      housekeeping_(std::make_unique<Timer>(ioService)) {
    Settings settings = GetSettings();
    settings.backupPort = kBackupPort;
    UseSettings(settings);
    supportSession_ = std::make_shared<tools::collector::SupportSession>(ioService, environment_, *this);
    manager_ = std::make_shared<logic::base::Manager>(ioService, environment_, logic::MakeChannel);
    speedTest_ = std::make_shared<tools::speedtest::SpeedTest>(ioService);
    downloads_ = std::make_shared<logic::download::HttpManager>(*manager_, environment_, this);
    streamFilter_ = std::make_unique<RTSPServerFilter>(*this, waiting_, ioService);
}

HlsServer::~HlsServer() { Shutdown(); }

void HlsServer::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    closing_ = true;
    housekeeping_->Cancel();
    Stop();
    supportSession_->stop(true);
    downloads_->Stop();
    manager_->Exit();
    speedTest_->stop();
}

void HlsServer::Configure(const json::Value& config) {
    if (config.isMember("logic.channel.channelCapacity")) {
        const int64_t wanted = config.find("logic.channel.channelCapacity").asInt64();
        manager_->channelCapacity =
            static_cast<uint32_t>(std::clamp<int64_t>(wanted, kMinChannelCapacity, kMaxChannelCapacity));
    }
    if (config.isMember("logic.channel.defaultMultiMode")) {
        manager_->defaultMultiMode = config.find("logic.channel.defaultMultiMode").asBool();
    }
    if (config.isMember("logic.channel.playedHistoryKey")) {
        manager_->AddPlayedHistoryKey(config.find("logic.channel.playedHistoryKey").asString());
    }
    for (const char* key : {"core.data.directory", "core.data.cacheDirectory", "core.data.mediaDirectory"}) {
        if (config.isMember(key)) localFileFolders.push_back(config.find(key).asString());
    }
    dataDirectory = config.find("core.data.directory").asString();
    std::string downloadDirectory = config.find("core.data.downloadDirectory").asString();
    if (downloadDirectory.empty() && !dataDirectory.empty())
        downloadDirectory = dataDirectory + "/" + kDownloadFolderName;
    downloadFolders.clear();
    if (!downloadDirectory.empty()) {
        downloadFolders.push_back(downloadDirectory);
        localFileFolders.push_back(downloadDirectory);
    }
    if (config.isMember("core.data.mediaDirectory"))
        downloadFolders.push_back(config.find("core.data.mediaDirectory").asString());
    if (config.isMember("core.entrance.hlsServer.autoActive")) {
        autoActive = config.find("core.entrance.hlsServer.autoActive").asBool();
    }
}

bool HlsServer::StartService(const std::string& address, uint32_t& bindPort, bool allowFallback) {
    // Reusing the address lets a restarted engine bind its port again while
    // old connections linger in TIME_WAIT; a live listener still refuses.
    if (!Start(address, bindPort, allowFallback, true)) return false;
    if (!manager_->Initialize()) return false;
    // The download folder must exist for its path to resolve.
    if (!downloadFolders.empty() && !downloadFolders.front().empty() &&
        !common::File::Exists(downloadFolders.front())) {
        common::File::CreateDirectory(downloadFolders.front(), 0, true);
    }
    downloads_->Initialize(dataDirectory, downloadFolders);
    ArmHousekeeping();
    return true;
}

bool HlsServer::Start(const std::string& address, uint32_t& bindPort, bool allowFallback, bool reuseAddress) {
    // A failed restart keeps the port it retries.
    if (!supernode::HttpServer::Start(address, bindPort, allowFallback, reuseAddress)) return false;
    environment_.SetHlsServerPort(static_cast<uint16_t>(bindPort));
    listeningPort_ = static_cast<int32_t>(bindPort);
    return true;
}

bool HlsServer::Stop() {
    CloseWaitingConnections();
    return supernode::HttpServer::Stop();
}

bool HlsServer::Restart() {
    if (closing_) return false;
    return supernode::HttpServer::Restart();
}

int HlsServer::Activate() {
    ENGINE_ASSERT_THREAD();
    if (closing_) return -1;
    if (CheckAcceptor()) {
        kHlsServerLog(kLogInfo, "Sync restart, but acceptor still active, ignore");
        return 0;
    }
    RequestRestart();
    return 1;
}

void HlsServer::OnNetworkTypeChanged(int32_t type) {
    const int32_t oldType = environment_.NetworkType();
    kHlsServerLog(kLogInfo, "Set network type to(%d), old type(%d).", type, oldType);
    const bool wasMobile = environment_.IsMobileNetwork();
    environment_.SetNetworkType(type);
    if (!wasMobile && environment_.IsMobileNetwork()) {
        kHlsServerLog(kLogInfo, "Stop support log report while network switch to mobile");
        supportSession_->stop(true);
    }
    manager_->CheckChannels();
}

void HlsServer::ArmHousekeeping() {
    housekeeping_->ArmFor(*this, std::chrono::seconds(kHousekeepingSeconds), &HlsServer::OnHousekeepingTimer);
}

void HlsServer::OnHousekeepingTimer() {
    if (closing_) return;
    manager_->CheckChannels();
    SweepWaitingList();
    CheckWaitingTimeouts();
    streamFilter_->CheckDetachedSessions();
    ArmHousekeeping();
}

}  // namespace core::entrance
