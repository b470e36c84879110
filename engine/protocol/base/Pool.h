#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/protocol/base/Timer.h"
#include "engine/protocol/base/fwd.h"

namespace boost::asio {
class io_context;
}

namespace json {
class Value;
}

namespace core::supernode {
class Context;
class Enviroment;
class HttpDownloader;
class MetaData;
}  // namespace core::supernode

namespace protocol::base {

// A channel's transports. Opens the CDN manager at once, finds the client's
// geo through the scheduler's recommendation service unless the channel
// knows it, asks the P2P selector for the channel's P2P settings and servers,
// and on a positive answer opens the P2P managers that are allowed. Must be
// held by a shared reference before Initialize. Engine thread only.
class Pool : public core::supernode::HttpDownloaderListener, public std::enable_shared_from_this<Pool> {
public:
    static constexpr int64_t kGslbTimeout = 5000;           // ms
    static constexpr int64_t kSelectorTimeoutStep = 10000;  // ms, times the try
    static constexpr int64_t kSelectorTimeoutMax = 120000;  // ms, after 12 tries
    static constexpr int32_t kSelectorStepTries = 12;
    static constexpr int32_t kMaxSelectorRedirects = 3;
    static constexpr const char* kGslbTag = "pool::gslb";
    static constexpr const char* kSelectorTag = "base::selector";

    // Builds the manager of a transport (ProtocolType), or null for a type
    // the build lacks. The transports live above this folder, so whoever
    // makes the pool hands it the builder.
    using TransportFactory = std::function<std::shared_ptr<Manager>(
        int32_t protocolType, boost::asio::io_context& ioService, Pool* pool, EventListener* listener)>;

    Pool(core::supernode::Enviroment& environment, core::supernode::Context& context, core::supernode::MetaData& meta,
         boost::asio::io_context& ioService, EventListener* listener, TransportFactory makeTransport);
    virtual ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    bool Initialize();
    // Back to the created state: no request, no timer, every manager closed.
    bool CancelRequest();
    bool OpenP2pManagers();
    bool CloseP2pManagers();
    // The P2P group changed: closes the P2P managers and asks the selector again.
    bool Reselect();
    bool RestartCdnManager();
    void OnHttpComplete(core::supernode::HttpDownloader* completed) override;

    // Timer handlers; error is 0 on every call, since a cancelled or
    // re-armed wait makes none.
    void OnGslbTimeout(int error);
    void OnSelectorTimeout(int error);

    bool IsInitialized() const { return initialized_; }
    // The selector answered and the allowed P2P managers are open.
    bool IsP2pOpen() const { return p2pOpen_; }
    int64_t SelectorTime() const { return selectorTime_; }  // engine µs of the last selector success; 0 none
    core::supernode::Enviroment& GetEnvironment() const { return environment_; }
    core::supernode::Context& GetContext() const { return context_; }
    core::supernode::MetaData& GetMeta() const { return meta_; }
    // The CDN manager first.
    const std::vector<std::shared_ptr<Manager>>& Managers() const { return managers_; }

protected:
    // The transport of a P2P protocol type (2 RTMFP, 3 websocket), or null
    // when this build has none.
    virtual std::shared_ptr<Manager> CreateP2pManager(int32_t protocolType);
    // What a transport is built with: the engine's loop and the channel.
    boost::asio::io_context& IoService() const { return ioService_; }
    EventListener* Listener() const { return listener_; }

private:
    std::shared_ptr<Manager> MakeTransport(int32_t protocolType);
    void OpenCdnManager();
    void RequestGslb();
    void QuerySelector();
    void ArmTimer(int64_t milliseconds, void (Pool::*handler)(int));
    void StartDownload(const std::string& url, const char* tag);
    void DropDownload(const char* reason);
    void PickGslbServerAddress();
    bool ParseGslbReply(const std::string& text);
    bool ParseSelectorReply(const core::supernode::HttpDownloader& reply);
    void ApplySelectorValue(const json::Value& value);
    void ApplySelectorStorage(const json::Value& value);
    void OnSelectorComplete(const core::supernode::HttpDownloader& reply);
    void CreateP2pManagers();
    void AddP2pManager(int32_t protocolType);
    bool P2pProtocolAllowed(bool contextDisabled, bool environmentDisabled) const;

    friend struct PoolTestAccess;

    bool initialized_ = false;
    bool p2pOpen_ = false;
    core::supernode::Enviroment& environment_;
    core::supernode::Context& context_;
    core::supernode::MetaData& meta_;
    std::shared_ptr<core::supernode::HttpDownloader> download_;  // request in flight
    boost::asio::io_context& ioService_;
    Timer timer_;  // time-out of the request in flight
    EventListener* listener_;
    std::vector<std::shared_ptr<Manager>> managers_;  // the CDN manager first
    int32_t redirectCount_ = 0;
    int32_t gslbTries_ = 0;
    int32_t selectorTries_ = 0;
    int64_t selectorTime_ = 0;
    bool redirectPending_ = false;
    std::string gslbServerAddress_;  // connection override of the next scheduler request
    std::string redirectHost_;
    std::string selectorResult_;
    // Scheduler servers tried after a failed recommendation request: three
    // dotted IPv4 addresses, comma-separated.
    std::string gslbServerAddresses_ = "127.0.0.1,127.0.0.2,127.0.0.3";
    TransportFactory makeTransport_;
};

}  // namespace protocol::base
