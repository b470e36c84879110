#include "engine/entrance/MainService.h"

#include <cxxabi.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <typeinfo>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/GlobalConfigure.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NetworkHelper.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/storage/Pool.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/LogPipeDefault.h"
#include "engine/logic/base/RequestScheduleGlobal.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/ThreadName.h"

namespace core::entrance {

using namespace core::common::log_names;
using common::Log;
using supernode::kEngineVersionMajor;
using supernode::kEngineVersionMinor;
using supernode::kEngineVersionPatch;

namespace {

constexpr LogScope kMainServiceLog{"core::entrance::MainService"};

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Dotted quad of a host-order IPv4 address.
std::string Ipv4Text(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// The readable class name of an exception, for the log.
std::string ExceptionName(const std::exception& error) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name != nullptr ? name : typeid(error).name();
    std::free(name);
    return text;
}

void SeedRandom() { std::srand(static_cast<unsigned>(common::GetTickMicroseconds())); }

}  // namespace

MainService::MainService() : params_(json::objectValue) {}

MainService::~MainService() {
    // A service dropped without Exit must not leave a joinable thread behind.
    if (thread_) Exit();
}

bool MainService::Initialize(const std::string& startupText) {
    if (ioService_ || thread_ || server_) {
        kMainServiceLog(kLogError,
                        "[%d]Initialize failed, already initialized, "
                        "service_(%p), thread_(%p), server_(%p)",
                        port_, static_cast<void*>(ioService_.get()), static_cast<void*>(thread_.get()),
                        static_cast<void*>(server_.get()));
        return false;
    }
    ParseParams(startupText);
    if (moduleStartTime_ == 0) moduleStartTime_ = static_cast<int64_t>(std::time(nullptr));
    ioService_ = std::make_shared<boost::asio::io_context>();
    if (!singletonsCreated_) CreateSingletons(startupText);
    LogNetworkInterfaces();
    port_ = common::GlobalConfigure::Instance()->find("core.entrance.hlsServer.port").asInt();
    if (!startupProblem_.empty()) {
        kMainServiceLog(kLogError, "[%d]Initialize failed, %s", port_, startupProblem_.c_str());
        return false;
    }
    return StartServer();
}

void MainService::CreateSingletons(const std::string& startupText) {
    SeedRandom();
    OpenLog();
    CreateLogPipe();
    kMainServiceLog(kLogInfo, "Startup with params(%s), local params(%s)", startupText.c_str(), localParams_.c_str());
    kMainServiceLog(kLogInfo, "Initializing, version(%d.%d.%d), build(%s) ...", kEngineVersionMajor,
                    kEngineVersionMinor, kEngineVersionPatch, kBuildStamp);
    common::GlobalConfigure::Create();
    common::GlobalConfigure::Instance()->Assign(params_);
    supernode::Enviroment::Create();
    storage::Pool::Create();
    logic::base::RequestScheduleGlobal::Create();
    supernode::Enviroment::Instance()->Load(params_);
    storage::Pool::Instance()->Initialize(params_);
    singletonsCreated_ = true;
}

// The start-up text wins over the environment variables.
void MainService::OpenLog() {
    std::string type = EnvironmentText("RVN_LOG_TYPE");
    std::string level = EnvironmentText("RVN_LOG_LEVEL");
    std::string file = EnvironmentText("RVN_LOG_FILE");
    std::string tag = EnvironmentText("RVN_LOG_TAG_NAME");
    if (params_.isMember("log.type")) type = params_.find("log.type").asString();
    if (params_.isMember("log.level")) level = params_.find("log.level").asString();
    if (params_.isMember("log.file")) file = params_.find("log.file").asString();
    if (params_.isMember("log.tag")) tag = params_.find("log.tag").asString();
    const uint32_t logType = static_cast<uint32_t>(common::ToInt(type, 4));
    const uint32_t levelMask = static_cast<uint32_t>(common::ToInt(level, 254));
    if (tag.empty()) tag = "rvnlog";
    const uint32_t timeCapacity = params_.find("log.timeCapacity").asUInt();
    const uint64_t sizeCapacity = params_.find("log.sizeCapacity").asUInt64();

    Log::Create();
    Log* log = Log::Instance();
    log->SetTagName(tag);
    log->SetLevelMask(levelMask);
    if (timeCapacity != 0) log->SetTimeCapacity(timeCapacity);
    if (sizeCapacity != 0) log->SetSizeCapacity(sizeCapacity);
    if (params_.isMember("log.backupMode")) {
        log->SetBackupMode(params_.find("log.backupMode").asBool());
    }
    // Lines go out in batches: a request's few info lines would otherwise
    // cost as many system calls as serving it.
    log->SetFlushInterval(kLogFlushMilliseconds);
    log->Open(logType, file, true, false);
}

void MainService::CreateLogPipe() {
    logPipe_ = std::make_shared<LogPipeDefault>();
    logPipe_->Open();
}

// Diagnostic only: which interfaces the engine may serve peers on.
void MainService::LogNetworkInterfaces() {
    std::vector<common::NetworkInterface> interfaces;
    common::NetworkHelper::GetNetworkInterfaces(interfaces);
    for (const common::NetworkInterface& entry : interfaces) {
        kMainServiceLog(kLogInfo,
                        "Detect enabled network interface(%s), index(%d), "
                        "mac(%s)",
                        entry.name.c_str(), static_cast<int>(entry.index), entry.physicalAddress.c_str());
        for (uint32_t address : entry.address) {
            kMainServiceLog(kLogInfo, "Detect network interface(%s), ip address(%s)", entry.name.c_str(),
                            Ipv4Text(address).c_str());
        }
    }
}

bool MainService::StartServer() {
    try {
        server_ = std::make_shared<HlsServer>(moduleStartTime_, *ioService_, logPipe_);
        server_->Configure(params_);
        std::string address = supernode::Enviroment::Instance()->GetSettings().listenAddress;
        // Nothing configured: this device only, never every interface.
        if (address.empty()) address = supernode::HttpServer::kDefaultListenAddress;
        uint32_t bindPort = static_cast<uint32_t>(port_);
        const bool started = server_->StartService(address, bindPort, true);
        port_ = static_cast<int32_t>(bindPort);
        if (!started) {
            kMainServiceLog(kLogError,
                            "[%d]Initialize failed, server start error, "
                            "address(%s)",
                            port_, address.c_str());
            return false;
        }
        boundPort_ = port_;
        thread_ = std::make_shared<std::thread>(&MainService::ThreadProc, this);
        kMainServiceLog(kLogInfo,
                        "[%d]Initialize successfully, external app id(%s), "
                        "version(%d.%d.%d), build(%s)",
                        port_, supernode::Enviroment::Instance()->GetSettings().externalAppId.c_str(),
                        kEngineVersionMajor, kEngineVersionMinor, kEngineVersionPatch, kBuildStamp);
        return true;
    } catch (const std::exception& error) {
        kMainServiceLog(kLogError, "[%d]Initialize stl exception(%s) break", port_, error.what());
    } catch (...) {
        kMainServiceLog(kLogError, "[%d]Initialize unknown exception break", port_);
    }
    return false;
}

int32_t MainService::GetPort() const {
    if (boundPort_.load() == 0 || !server_) return 0;
    return server_->ListeningPort();
}

void MainService::ThreadProc() {
    foundation::nameCurrentThread("rvn-engine");
    kMainServiceLog(kLogInfo, "[%d]Thread start", port_);
    SeedRandom();
    common::EngineThread::Scope engineThread;
    // The guard keeps run() from returning while no handler is queued; only
    // Exit's stop ends it.
    auto work = boost::asio::make_work_guard(*ioService_);
    while (!RunHandlers()) {}
    kMainServiceLog(kLogInfo, "[%d]Thread exit", port_);
}

// One handler that throws must not end the thread that serves every route
// and channel: it is logged and the others keep running. True when the I/O
// service was stopped.
bool MainService::RunHandlers() {
    try {
        ioService_->run();
        return true;
    } catch (const std::exception& error) {
        kMainServiceLog(kLogError,
                        "[%d]Engine task failed with exception(%s: %s), "
                        "continue",
                        port_, ExceptionName(error).c_str(), error.what());
    } catch (...) {
        kMainServiceLog(kLogError,
                        "[%d]Engine task failed with unknown exception, "
                        "continue",
                        port_);
    }
    return false;
}

bool MainService::Exit() {
    kMainServiceLog(kLogInfo, "[%d]Exiting....", port_);
    if (ioService_) ioService_->stop();
    if (thread_ && thread_->joinable()) {
        if (thread_->get_id() == std::this_thread::get_id()) {
            kMainServiceLog(kLogError, "[%d]Exit failed, trying joining itself", port_);
            thread_->detach();
        } else {
            thread_->join();
        }
    }
    if (server_) server_->Shutdown();
    if (logPipe_) logPipe_->Close();
    if (ioService_) ioService_->restart();
    kMainServiceLog(kLogInfo, "[%d]Before exited", port_);
    server_.reset();
    thread_.reset();
    ioService_.reset();
    logPipe_.reset();
    boundPort_ = 0;
    if (singletonsCreated_) {
        storage::Pool::Instance()->Exit();
        logic::base::RequestScheduleGlobal::Destroy();
        storage::Pool::Destroy();
        common::GlobalConfigure::Destroy();
        kMainServiceLog(kLogInfo, "[%d]Exited", port_);
        Log::Instance()->Close();
        supernode::Enviroment::Instance()->Clear();
        Log::Destroy();
        supernode::Enviroment::Destroy();
        singletonsCreated_ = false;
    }
    return true;
}

}  // namespace core::entrance
