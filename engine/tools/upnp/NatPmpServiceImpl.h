#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
class NatPmpMessage;
class UdpChannel;

// The second leg: asks the gateway over NAT-PMP for its external address,
// then for the mapping, resending every retry interval. Replies count only
// when they come from the gateway's NAT-PMP port and have the length of
// their kind. Every request ends in exactly one report, a mapping request
// that goes unanswered included. Engine thread only.
class NatPmpServiceImpl : public std::enable_shared_from_this<NatPmpServiceImpl> {
public:
    enum Stage { kStageExternalAddress = 0, kStageMapping = 1, kStageDone = 2 };
    static constexpr int32_t kDefaultLifetime = 604800;  // seconds, when the request asks for none
    static constexpr size_t kReceiveSize = 1500;
    // A stop sends the deletion up to this many times, waiting this long
    // (ms) for the gateway's answer each time.
    static constexpr int kRemoveSends = 3;
    static constexpr int32_t kRemoveWaitMs = 250;

    NatPmpServiceImpl(boost::asio::io_context& ioService, MapEventListener* listener, const MapSettings& settings);
    virtual ~NatPmpServiceImpl();
    NatPmpServiceImpl(const NatPmpServiceImpl&) = delete;
    NatPmpServiceImpl& operator=(const NatPmpServiceImpl&) = delete;

    // Returns at once; the work is posted.
    void map(const MapInfo& request);
    // Final: nothing is reported afterwards. The mapping this leg made is
    // removed from the gateway.
    void stop();

    Stage stage() const { return stage_; }

private:
    void startMap(const MapInfo& request);
    bool onSearchDeviceTimer();
    void armRetryTimer();
    void onRetryTimer();
    void sendToGateway(std::string datagram);
    void onReadSearchDeviceResponse(int errorCode, const std::string& errorText, std::string_view data,
                                    const std::string& senderAddress, uint16_t senderPort);
    void onExternalAddress(const NatPmpMessage& reply);
    void onReadMapLocalPortResponse(const NatPmpMessage& reply);
    void notify(int32_t result, bool success);
    // A request of lifetime 0 deletes the mapping. Sent and awaited on a
    // loop of its own: a stop may come while the engine shuts down, when
    // its loop runs no more handlers.
    void removeMapping();
    // Sends request until the gateway answers it; true when it did.
    bool sendAndAwait(const std::string& request);

    MapEventListener* listener_;
    boost::asio::io_context& ioService_;
    MapSettings settings_;
    std::shared_ptr<UdpChannel> channel_;
    std::unique_ptr<core::common::SteadyTimer> retryTimer_;
    std::string gateway_;         // dotted address being asked; empty until found
    std::string mappingRequest_;  // the 12 bytes being resent
    MapInfo request_;
    int32_t retryCount_ = 0;
    Stage stage_ = kStageDone;
    bool finished_ = true;
    // The mapping reported to the listener; the gateway drops it at stop.
    std::optional<MapInfo> mapped_;
    bool stopped_ = false;
};

}  // namespace tools::upnp
