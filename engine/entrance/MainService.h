#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/common/Singleton.h"
#include "engine/core/json/Value.h"

namespace boost::asio {
class io_context;
}

namespace core::entrance {

class HlsServer;
class LogPipeDefault;

// The engine's one service object: turns the start-up text into the engine
// configuration, creates the process-wide services in order of dependence,
// starts the local HTTP server and the one engine thread that runs every
// handler; Exit takes it all down again. Initialize and Exit run on an
// application thread while no engine thread exists.
class MainService : public common::Singleton<MainService> {
public:
    // The optional start-up file: its first line overrides the start-up text.
    static constexpr const char* kDefaultStartupFile = "/sdcard/zento/rvn.config";
    static constexpr size_t kStartupFileBufferSize = 102400;
    // Most milliseconds a log line waits in its buffer before it is written.
    static constexpr uint32_t kLogFlushMilliseconds = 100;
    // The two legacy partner options and the root domains they select.
    static constexpr const char* kPartnerOptionA = "partner_a";
    static constexpr const char* kPartnerDomainA = "partner-a.test";
    static constexpr const char* kPartnerOptionB = "partner_b";
    static constexpr const char* kPartnerDomainB = "partner-b.test";
    static constexpr const char* kBuildStamp = "Dec 29 2015 12:03:29";

    MainService();
    virtual ~MainService();
    MainService(const MainService&) = delete;
    MainService& operator=(const MainService&) = delete;

    // startupText: "name=value" pairs joined by "&". True when the server
    // listens and the engine thread runs; false (and refused from then on
    // until Exit) otherwise.
    virtual bool Initialize(const std::string& startupText);
    virtual bool Exit();

    // Why startupText, with the start-up file's line over it, cannot start
    // the engine; empty when it can. Initialize refuses such a text; this
    // tells a caller before anything starts.
    std::string StartupTextProblem(const std::string& startupText);

    // Stores value under a dotted configuration key before Initialize.
    void SetParam(const std::string& key, const json::Value& value);
    // The port the server listens on now (a restart may have moved it); 0
    // when it never bound. Any thread.
    int32_t GetPort() const;
    // Whether the engine thread runs the I/O service.
    bool IsRunning() const { return thread_ != nullptr; }

    const json::Value& GetParams() const { return params_; }
    const std::string& GetLocalParams() const { return localParams_; }
    std::shared_ptr<HlsServer> GetServer() const { return server_; }
    std::shared_ptr<boost::asio::io_context> GetIoService() const { return ioService_; }

    // The start-up file read by Initialize; a setting so that tests and the
    // daemon can point it elsewhere.
    std::string startupFile = kDefaultStartupFile;

    // Seconds since 1970 of the process's first Initialize; never reset.
    static int64_t ModuleStartTime() { return moduleStartTime_; }
    static bool SingletonsCreated() { return singletonsCreated_; }

protected:
    void ParseParams(const std::string& startupText);
    void CreateLogPipe();
    void ThreadProc();

private:
    using PairMap = std::map<std::string, std::string>;

    PairMap ReadPairs(const std::string& startupText);
    void ReadStartupFile(PairMap& pairs);
    void ApplyPartnerOptions(const PairMap& pairs);
    void CreateSingletons(const std::string& startupText);
    void OpenLog();
    void LogNetworkInterfaces();
    bool StartServer();
    bool RunHandlers();

    std::shared_ptr<boost::asio::io_context> ioService_;
    std::shared_ptr<std::thread> thread_;
    std::shared_ptr<LogPipeDefault> logPipe_;
    std::shared_ptr<HlsServer> server_;
    std::string localParams_;
    std::string startupProblem_;  // of the text ParseParams read last
    json::Value params_;
    int32_t port_ = -1;  // the configured port, then the bound one
    std::atomic<int32_t> boundPort_{0};

    static inline int64_t moduleStartTime_ = 0;
    static inline bool singletonsCreated_ = false;
};

}  // namespace core::entrance
