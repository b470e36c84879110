#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/tools/upnp/DeviceDescription.h"
#include "engine/tools/upnp/HttpClientListener.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/MapSettings.h"

namespace boost::asio {
class io_context;
}
namespace core::common {
class SteadyTimer;
}

namespace tools::upnp {

class MapEventListener;
class UdpChannel;

// The first leg: finds the Internet Gateway Device with an SSDP search,
// reads its description, asks for the external address, looks through the
// gateway's mappings for one already in place and otherwise adds one,
// moving to other external ports when the gateway refuses. Search replies
// count only when they come from the gateway and point at it. Engine
// thread only.
class UpnpServiceImpl : public HttpClientListener, public std::enable_shared_from_this<UpnpServiceImpl> {
public:
    // HTTP task types.
    static constexpr int kTaskGetIgd = 0;
    static constexpr int kTaskGetMappedPort = 1;
    static constexpr int kTaskAddMappedPort = 2;
    static constexpr int kTaskGetExternalIp = 4;
    static constexpr int kTaskDeleteMappedPort = 5;
    // The longest a stop waits for the gateway to drop the mapping (ms):
    // one exchange on the local network takes milliseconds.
    static constexpr int32_t kRemoveTimeoutMs = 2000;
    static constexpr int kLastEntryIndex = 101;
    static constexpr int kMaxAddRetries = 5;
    static constexpr size_t kReceiveSize = 4096;

    UpnpServiceImpl(boost::asio::io_context& ioService, MapEventListener* listener, const MapSettings& settings);
    virtual ~UpnpServiceImpl();
    UpnpServiceImpl(const UpnpServiceImpl&) = delete;
    UpnpServiceImpl& operator=(const UpnpServiceImpl&) = delete;

    // Returns at once; a request under way starts over with this one.
    void map(const MapInfo& request);
    // Final: exchanges under way run out, but nothing is reported. The
    // mapping this leg made or found is removed from the gateway.
    void stop();

    void onHttpCompleted(HttpClient& client) override;

private:
    void startMap(const MapInfo& request);
    void reset();
    void onSearchDeviceTimer();
    void armSearchTimer();
    void onUdpWrite(int errorCode, const std::string& errorText);
    void onUdpRead(int errorCode, const std::string& errorText, std::string_view data,
                   const std::string& senderAddress);
    bool acceptLocation(const std::string& senderAddress, const std::string& location) const;
    void startHttp(int taskType, const std::string& taskName, const std::string& method, const std::string& url);
    void sendSoapRequest(int taskType, const std::string& arguments, const std::string& action);
    // A started SOAP exchange on io, reporting to us when listener is set.
    std::shared_ptr<HttpClient> startSoap(boost::asio::io_context& io, int taskType, const std::string& arguments,
                                          const std::string& action, int32_t timeoutMs, bool listener);
    // Waits for the gateway's answer on a loop of its own, at most
    // kRemoveTimeoutMs: a stop may come while the engine shuts down, when
    // its loop runs no more handlers.
    void removeMapping();
    void processIgdResponse(const HttpClient& client);
    void getExternalIpAddress();
    void processGetExternalIpAddress(const HttpClient& client);
    void getGenericPortMappingEntry(int index);
    void processGetMappedPort(const HttpClient& client);
    void addPortMapping();
    void processAddMappedPort(const HttpClient& client);
    std::string describeMapping(const MapInfo& info) const;
    void notifyResult(MapInfo info, bool success, int32_t code);

    MapEventListener* listener_;
    boost::asio::io_context& ioService_;
    MapSettings settings_;
    std::string location_;
    DeviceDescription description_;
    std::string localAddress_;
    MapInfo request_;
    int32_t entryIndex_ = 0;
    int32_t addRetries_ = 0;
    int32_t searchCount_ = 0;
    std::string externalAddress_;
    std::string gateway_;  // the only sender whose search replies count
    std::map<std::string, std::string> replyHeaders_;
    std::shared_ptr<UdpChannel> channel_;
    std::unique_ptr<core::common::SteadyTimer> searchTimer_;
    // The exchange under way; completions of any other are stale.
    std::shared_ptr<HttpClient> http_;
    // The mapping reported to the listener; the gateway drops it at stop.
    std::optional<MapInfo> mapped_;
    bool stopped_ = false;
};

}  // namespace tools::upnp
