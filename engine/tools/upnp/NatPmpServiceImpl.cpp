#include "engine/tools/upnp/NatPmpServiceImpl.h"

#include <cerrno>
#include <chrono>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/tools/upnp/DefaultGateway.h"
#include "engine/tools/upnp/MapEventListener.h"
#include "engine/tools/upnp/NatPmpMessage.h"
#include "engine/tools/upnp/UdpChannel.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace tools::upnp {

namespace {

using namespace core::common::log_names;

constexpr core::common::LogScope kNatPmpServiceImplLog{"tools::upnp::NatPmpServiceImpl"};
// The lines of the mapping steps carry the step's name.
constexpr core::common::LogScope kNatPmpOnSearchDeviceTimerLog{"tools::upnp::NatPmpServiceImpl::onSearchDeviceTimer"};
constexpr core::common::LogScope kNatPmpOnWriteSearchDeviceLog{"tools::upnp::NatPmpServiceImpl::onWriteSearchDevice"};
constexpr core::common::LogScope kNatPmpOnReadSearchDeviceResponseLog{
    "tools::upnp::NatPmpServiceImpl::onReadSearchDeviceResponse"};
constexpr core::common::LogScope kNatPmpOnReadMapLocalPortResponseLog{
    "tools::upnp::NatPmpServiceImpl::onReadMapLocalPortResponse"};
constexpr core::common::LogScope kNatPmpDestructorLog{"NatPmpServiceImpl::~NatPmpServiceImpl"};

}  // namespace

NatPmpServiceImpl::NatPmpServiceImpl(boost::asio::io_context& ioService, MapEventListener* listener,
                                     const MapSettings& settings)
    : listener_(listener),
      ioService_(ioService),
      settings_(settings),
      channel_(std::make_shared<UdpChannel>(ioService, kReceiveSize)),
      retryTimer_(std::make_unique<core::common::SteadyTimer>(ioService)) {
    std::string errorText;
    if (!channel_->open(errorText)) kNatPmpServiceImplLog(kLogInfo, "Open socket failed %s", errorText.c_str());
}

NatPmpServiceImpl::~NatPmpServiceImpl() {
    kNatPmpDestructorLog(kLogTrace, "Object destoryed!");
    channel_->close();
}

void NatPmpServiceImpl::map(const MapInfo& request) {
    foundation::post(ioService_, [self = shared_from_this(), request] { self->startMap(request); });
}

void NatPmpServiceImpl::stop() {
    stopped_ = true;
    finished_ = true;
    retryTimer_->Cancel();
    channel_->close();
    removeMapping();
}

void NatPmpServiceImpl::removeMapping() {
    if (!mapped_) return;
    const MapInfo mapping = *mapped_;
    mapped_.reset();
    const std::string request =
        NatPmpMessage::MappingRequest(NatPmpMessage::ProtocolOpcode(mapping.protocol), mapping.internalPort, 0, 0);
    kNatPmpServiceImplLog(kLogInfo, "Remove port mapping %s %u of gateway %s", mapping.protocol.c_str(),
                          static_cast<unsigned>(mapping.internalPort), gateway_.c_str());
    const bool answered = sendAndAwait(request);
    kNatPmpServiceImplLog(kLogInfo, "Port mapping removal %s", answered ? "answered" : "not answered");
}

bool NatPmpServiceImpl::sendAndAwait(const std::string& request) {
    boost::asio::io_context farewell;
    auto channel = std::make_shared<UdpChannel>(farewell, kReceiveSize);
    std::string errorText;
    if (!channel->open(errorText)) return false;
    bool answered = false;
    channel->receive([&](int errorCode, const std::string&, std::string_view data, const std::string& senderAddress,
                         uint16_t senderPort) {
        NatPmpMessage reply;
        if (errorCode != 0 || senderAddress != gateway_ || senderPort != settings_.natPmpPort) return;
        if (reply.parse(data) != 0 || !reply.isMappingReply()) return;
        answered = true;
        farewell.stop();
    });
    for (int sent = 0; sent < kRemoveSends && !answered; ++sent) {
        channel->send(request, gateway_, settings_.natPmpPort, [](int, const std::string&) {});
        farewell.restart();
        farewell.run_for(std::chrono::milliseconds(kRemoveWaitMs));
    }
    channel->close();
    return answered;
}

void NatPmpServiceImpl::startMap(const MapInfo& request) {
    request_ = request;
    request_.description = MapInfo::kNatPmpTag;
    retryCount_ = 0;
    stage_ = kStageExternalAddress;
    finished_ = false;
    // A failed gateway lookup ends the request: there is nobody to resend to.
    if (onSearchDeviceTimer()) armRetryTimer();
}

bool NatPmpServiceImpl::onSearchDeviceTimer() {
    kNatPmpOnSearchDeviceTimerLog(kLogTrace, "begin to search device");
    gateway_ = settings_.gateway;
    if (gateway_.empty() && !DefaultGateway::Find(gateway_)) {
        kNatPmpServiceImplLog(kLogInfo, "No gateway set and no default gateway found");
        finished_ = true;
        stage_ = kStageDone;
        notify(MapInfo::kResultSocketError, false);
        return false;
    }
    kNatPmpOnSearchDeviceTimerLog(kLogTrace, "Get gateway IP address %s", gateway_.c_str());
    channel_->receive([weak = weak_from_this()](int errorCode, const std::string& errorText, std::string_view data,
                                                const std::string& senderAddress, uint16_t senderPort) {
        if (auto self = weak.lock()) {
            self->onReadSearchDeviceResponse(errorCode, errorText, data, senderAddress, senderPort);
        }
    });
    sendToGateway(NatPmpMessage::ExternalAddressRequest());
    return true;
}

void NatPmpServiceImpl::sendToGateway(std::string datagram) {
    channel_->send(std::move(datagram), gateway_, settings_.natPmpPort,
                   [](int errorCode, const std::string& errorText) {
                       // The retry timer resends; a failed send only leaves a trace.
                       if (errorCode != 0)
                           kNatPmpOnWriteSearchDeviceLog(kLogTrace, "Inner sock error %s", errorText.c_str());
                   });
}

void NatPmpServiceImpl::armRetryTimer() {
    retryTimer_->ArmFor(*this, std::chrono::milliseconds(settings_.natPmpRetryMs), &NatPmpServiceImpl::onRetryTimer);
}

void NatPmpServiceImpl::onRetryTimer() {
    if (finished_) return;
    const int32_t resent = retryCount_++;
    if (resent >= settings_.natPmpRetries) {
        kNatPmpServiceImplLog(kLogInfo, "No answer from gateway %s after %d resends", gateway_.c_str(), resent);
        finished_ = true;
        const bool mapping = stage_ == kStageMapping;
        stage_ = kStageDone;
        // The caller learns either way, so it can try again later.
        notify(mapping ? MapInfo::kResultNoAnswer : MapInfo::kResultNoGateway, false);
        return;
    }
    if (stage_ == kStageDone) return;
    sendToGateway(stage_ == kStageMapping ? mappingRequest_ : NatPmpMessage::ExternalAddressRequest());
    armRetryTimer();
}

void NatPmpServiceImpl::onReadSearchDeviceResponse(int errorCode, const std::string& errorText, std::string_view data,
                                                   const std::string& senderAddress, uint16_t senderPort) {
    if (finished_) return;
    if (errorCode != 0) {
        retryTimer_->Cancel();
        finished_ = true;
        stage_ = kStageDone;
        kNatPmpOnReadSearchDeviceResponseLog(kLogTrace, "Inner sock error %s", errorText.c_str());
        if (errorCode == ECANCELED) return;
        notify(errorCode == ECONNREFUSED ? MapInfo::kResultNoGateway : MapInfo::kResultSocketError, false);
        return;
    }
    if (senderAddress != gateway_ || senderPort != settings_.natPmpPort) {
        kNatPmpServiceImplLog(kLogInfo, "Reply from %s:%u is not from the gateway %s, ignored", senderAddress.c_str(),
                              static_cast<unsigned>(senderPort), gateway_.c_str());
        return;
    }
    NatPmpMessage reply;
    const int error = reply.parse(data);
    if (error == NatPmpMessage::kBadLength) {
        kNatPmpServiceImplLog(kLogInfo, "Reply of %zu bytes has the wrong length, ignored", data.size());
        return;
    }
    if (error != 0) {
        retryTimer_->Cancel();
        finished_ = true;
        stage_ = kStageDone;
        kNatPmpOnReadSearchDeviceResponseLog(kLogTrace, "Try NAT-PMP Device,but it may be not,erroCode %d", error);
        notify(MapInfo::kResultNoGateway, false);
        return;
    }
    if (reply.isExternalAddressReply() && stage_ == kStageExternalAddress) {
        onExternalAddress(reply);
    } else if (reply.isMappingReply() && stage_ == kStageMapping) {
        onReadMapLocalPortResponse(reply);
    }
}

void NatPmpServiceImpl::onExternalAddress(const NatPmpMessage& reply) {
    const uint8_t opcode = NatPmpMessage::ProtocolOpcode(request_.protocol);
    if (opcode == 0) {
        retryTimer_->Cancel();
        finished_ = true;
        stage_ = kStageDone;
        request_.deviceName = MapInfo::kNatPmpDeviceName;
        notify(MapInfo::kResultBadProtocol, false);
        return;
    }
    const int32_t lifetime = request_.leaseDuration < 1 ? kDefaultLifetime : request_.leaseDuration;
    mappingRequest_ = NatPmpMessage::MappingRequest(opcode, request_.internalPort, request_.externalPort,
                                                    static_cast<uint32_t>(lifetime));
    request_.externalAddress = reply.externalAddressText();
    kNatPmpOnReadSearchDeviceResponseLog(kLogTrace, "Get external ip %s", request_.externalAddress.c_str());
    stage_ = kStageMapping;
    sendToGateway(mappingRequest_);
}

void NatPmpServiceImpl::onReadMapLocalPortResponse(const NatPmpMessage& reply) {
    retryTimer_->Cancel();
    finished_ = true;
    stage_ = kStageDone;
    if (reply.lifetime == 0) {
        // The gateway confirms a deletion: nothing was asked to be mapped.
        kNatPmpOnReadMapLocalPortResponseLog(kLogTrace, "Cancel map external port succsess %s %d-->%s:%d lifetime 0",
                                             request_.protocol.c_str(), request_.internalPort,
                                             request_.externalAddress.c_str(), request_.externalPort);
        notify(MapInfo::kResultNoAnswer, false);
        return;
    }
    request_.internalPort = reply.internalPort;
    request_.externalPort = reply.mappedPort;
    request_.leaseDuration = static_cast<int32_t>(reply.lifetime);
    request_.deviceName = MapInfo::kNatPmpDeviceName;
    kNatPmpOnReadMapLocalPortResponseLog(
        kLogTrace, "Map external port succsess %s %d-->%s:%d lifetime %d", request_.protocol.c_str(),
        request_.internalPort, request_.externalAddress.c_str(), request_.externalPort, request_.leaseDuration);
    notify(MapInfo::kResultOk, true);
}

void NatPmpServiceImpl::notify(int32_t result, bool success) {
    request_.result = result;
    if (stopped_) return;
    if (success) mapped_ = request_;
    if (listener_ != nullptr) listener_->onMapResult(request_, success);
}

}  // namespace tools::upnp
