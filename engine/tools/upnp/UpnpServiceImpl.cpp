/*
 * Runs a port mapping request as a chain of asynchronous steps. startMap sends searches on a
 * timer; an accepted reply sets location_, and from then on HTTP completions come back through
 * onHttpCompleted, which picks the next step by task type. request_ is filled in along the way and
 * notifyResult reports the outcome. http_ names the one exchange whose completion counts, and
 * stopped_ silences what still arrives after stop(). The object must be owned by a shared pointer,
 * since its callbacks take weak pointers to it.
 */
#include "engine/tools/upnp/UpnpServiceImpl.h"

#include <cerrno>
#include <chrono>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlParser.h"
#include "engine/tools/upnp/DefaultGateway.h"
#include "engine/tools/upnp/HttpClient.h"
#include "engine/tools/upnp/MapEventListener.h"
#include "engine/tools/upnp/SoapMessage.h"
#include "engine/tools/upnp/SsdpMessage.h"
#include "engine/tools/upnp/UdpChannel.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace tools::upnp {

namespace {

using namespace core::common::log_names;

constexpr core::common::LogScope kUpnpServiceImplLog{"tools::upnp::UpnpServiceImpl"};
// The lines of the mapping steps carry the step's name.
constexpr core::common::LogScope kMapLog{"tools::upnp::UpnpServiceImpl::map"};
constexpr core::common::LogScope kUpnpOnSearchDeviceTimerLog{"tools::upnp::UpnpServiceImpl::onSearchDeviceTimer"};
constexpr core::common::LogScope kOnUdpWriteLog{"tools::upnp::UpnpServiceImpl::onUdpWrite"};
constexpr core::common::LogScope kOnUdpReadLog{"tools::upnp::UpnpServiceImpl::onUdpRead"};
constexpr core::common::LogScope kProcessIgdResponseLog{"tools::upnp::UpnpServiceImpl::processIgdResponse"};
constexpr core::common::LogScope kGetExternalIpAddressLog{"tools::upnp::UpnpServiceImpl::getExternalIpAddress"};
constexpr core::common::LogScope kProcessGetExternalIpAddressLog{
    "tools::upnp::UpnpServiceImpl::processGetExternalIpAddress"};
constexpr core::common::LogScope kProcessGetMappedPortLog{"tools::upnp::UpnpServiceImpl::processGetMappedPort"};
constexpr core::common::LogScope kProcessAddMappedPortLog{"tools::upnp::UpnpServiceImpl::processAddMappedPort"};
constexpr core::common::LogScope kUpnpDestructorLog{"UpnpServiceImpl::~UpnpServiceImpl"};

// An empty body fails even with status 200, so the steps that parse a reply are never handed an
// empty text.
bool IsSuccess(const HttpClient& client) {
    return client.statusCode() >= 200 && client.statusCode() <= 300 && !client.body().empty();
}

// Text that is not an IPv4 address counts as not multicast, so startMap then keeps it as the
// gateway's address.
bool IsMulticast(const std::string& address) {
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address_v4(address, error);
    return !error && parsed.is_multicast();
}

}  // namespace

// Receiving does not start here, because its handler needs weak_from_this(), which is empty until
// a shared pointer owns the object. A failed open is only logged; a later send finds the socket
// closed, and its handler leads to kResultSocketError.
UpnpServiceImpl::UpnpServiceImpl(boost::asio::io_context& ioService, MapEventListener* listener,
                                 const MapSettings& settings)
    : listener_(listener),
      ioService_(ioService),
      settings_(settings),
      channel_(std::make_shared<UdpChannel>(ioService, kReceiveSize)),
      searchTimer_(std::make_unique<core::common::SteadyTimer>(ioService)) {
    std::string errorText;
    if (!channel_->open(errorText)) kUpnpServiceImplLog(kLogInfo, "Open socket failed %s", errorText.c_str());
}

UpnpServiceImpl::~UpnpServiceImpl() {
    kUpnpDestructorLog(kLogTrace, "Object destoryed!");
    // A pending receive holds its own shared pointer to the channel, so dropping channel_ alone
    // would leave it waiting on an open socket.
    channel_->close();
}

void UpnpServiceImpl::map(const MapInfo& request) {
    // The strong pointer keeps this object alive until startMap has run, and the closure carries
    // its own copy of the request.
    foundation::post(ioService_, [self = shared_from_this(), request] { self->startMap(request); });
}

// Blocks the caller for up to about kRemoveTimeoutMs when a mapping is held. Once stopped_ is set,
// onHttpCompleted starts no further step and notifyResult no longer reaches the listener.
void UpnpServiceImpl::stop() {
    searchTimer_->Cancel();
    channel_->close();
    stopped_ = true;
    removeMapping();
}

void UpnpServiceImpl::removeMapping() {
    if (!mapped_) return;
    // Taken out of mapped_ before the exchange, so a second stop() finds nothing to remove and
    // does not wait again.
    const MapInfo mapping = *mapped_;
    mapped_.reset();
    kUpnpServiceImplLog(kLogInfo, "Remove port mapping %s", describeMapping(mapping).c_str());
    const std::string arguments = SoapMessage::DeletePortMappingArguments(mapping);
    boost::asio::io_context farewell;
    // Passing false keeps http_ and the listener out of this exchange, so its status is read from
    // client afterwards. client is declared after farewell and is therefore released before the
    // loop it was given.
    const auto client =
        startSoap(farewell, kTaskDeleteMappedPort, arguments, SoapMessage::kDeletePortMapping, kRemoveTimeoutMs, false);
    // Returns as soon as the loop has no work left, or when the time is up.
    farewell.run_for(std::chrono::milliseconds(kRemoveTimeoutMs));
    kUpnpServiceImplLog(kLogInfo, "Port mapping removal answered %d", client->statusCode());
}

void UpnpServiceImpl::startMap(const MapInfo& request) {
    request_ = request;
    request_.description = MapInfo::kUpnpTag;
    // This also drops http_, so a completion still to come from the previous request no longer
    // matches and onHttpCompleted ignores it.
    reset();
    // Only the gateway may answer: the one set, the unicast search target,
    // or else the system's default gateway.
    gateway_ = settings_.gateway;
    if (gateway_.empty()) {
        gateway_ = settings_.ssdpAddress;
        // When no default gateway is found gateway_ stays empty. No sender equals that, so the
        // search runs out and ends in kResultNoGateway.
        if (IsMulticast(gateway_) && !DefaultGateway::Find(gateway_)) gateway_.clear();
    }
    // Registered before the first search goes out, so a quick reply finds its handler. The weak
    // pointer keeps the channel from holding the service alive.
    channel_->receive([weak = weak_from_this()](int errorCode, const std::string& errorText, std::string_view data,
                                                const std::string& senderAddress, uint16_t) {
        if (auto self = weak.lock()) self->onUdpRead(errorCode, errorText, data, senderAddress);
    });
    onSearchDeviceTimer();
}

// Leaves mapped_ alone: that mapping was reported earlier and stop() still has to remove it.
void UpnpServiceImpl::reset() {
    location_.clear();
    description_ = DeviceDescription();
    localAddress_.clear();
    externalAddress_.clear();
    replyHeaders_.clear();
    entryIndex_ = 0;
    addRetries_ = 0;
    searchCount_ = 0;
    http_.reset();
}

// The first search and each later timer tick both come here. With a searchCount of 3, searches go
// out after 0, 1 and 2 intervals and kResultNoGateway follows after 3, so the last search also
// gets a full interval to be answered.
void UpnpServiceImpl::onSearchDeviceTimer() {
    if (!location_.empty()) {
        searchTimer_->Cancel();
        return;
    }
    if (searchCount_ >= settings_.searchCount) {
        searchTimer_->Cancel();
        notifyResult(request_, false, MapInfo::kResultNoGateway);
        return;
    }
    const std::string datagram = SsdpMessage::SearchRequest(settings_.ssdpAddress, settings_.ssdpPort);
    kMapLog(kLogTrace, "Send: \r\n%s\r\n", datagram.c_str());
    kUpnpOnSearchDeviceTimerLog(kLogTrace, "begin to search device");
    ++searchCount_;
    channel_->send(datagram, settings_.ssdpAddress, settings_.ssdpPort,
                   [weak = weak_from_this()](int errorCode, const std::string& errorText) {
                       if (auto self = weak.lock()) self->onUdpWrite(errorCode, errorText);
                   });
    armSearchTimer();
}

void UpnpServiceImpl::armSearchTimer() {
    searchTimer_->ArmFor(*this, std::chrono::milliseconds(settings_.searchIntervalMs),
                         &UpnpServiceImpl::onSearchDeviceTimer);
}

// Success needs no action, as the gateway's answer arrives through onUdpRead.
void UpnpServiceImpl::onUdpWrite(int errorCode, const std::string& errorText) {
    if (errorCode == 0 || stopped_) return;
    notifyResult(request_, false, MapInfo::kResultSocketError);
    kOnUdpWriteLog(kLogInfo, "search packet send failed %s ", errorText.c_str());
}

void UpnpServiceImpl::onUdpRead(int errorCode, const std::string& errorText, std::string_view data,
                                const std::string& senderAddress) {
    // Several searches may go out, so several replies may come back. Once one is accepted, the
    // rest are dropped here.
    if (!location_.empty()) return;
    if (errorCode != 0) {
        // A cancelled receive comes from closing the socket and is not a network failure to
        // report.
        if (errorCode == ECANCELED) return;
        notifyResult(request_, false, MapInfo::kResultSocketError);
        kOnUdpReadLog(kLogInfo, "search packet receive failed %s ", errorText.c_str());
        return;
    }
    // Both sides are compared as text. The check comes before parsing, so a reply from another
    // host neither changes replyHeaders_ nor produces a result, and the search goes on.
    if (senderAddress != gateway_) {
        kUpnpServiceImplLog(kLogInfo, "search reply from %s is not from the gateway (%s), ignored",
                            senderAddress.c_str(), gateway_.c_str());
        return;
    }
    replyHeaders_.clear();
    if (!SsdpMessage::ParseReply(data, replyHeaders_)) {
        kOnUdpReadLog(kLogInfo, "processSearchResult failed ");
        notifyResult(request_, false, MapInfo::kResultBadReply);
        return;
    }
    // The lower-case key works for each spelling of the header, since ParseReply lower-cases
    // names. A missing header gives an empty string, which the next test catches.
    const std::string location = replyHeaders_["location"];
    if (location.empty()) {
        kOnUdpReadLog(kLogInfo, "processSearchResult failed no location");
        notifyResult(request_, false, MapInfo::kResultBadReply);
        return;
    }
    if (!acceptLocation(senderAddress, location)) {
        kUpnpServiceImplLog(kLogInfo, "location %s does not point at the gateway %s", location.c_str(),
                            senderAddress.c_str());
        notifyResult(request_, false, MapInfo::kResultBadReply);
        return;
    }
    // Setting location_ closes the search: onUdpRead drops later replies, and a timer tick that
    // still comes sends nothing.
    searchTimer_->Cancel();
    location_ = location;
    startHttp(kTaskGetIgd, "task::get-igd", "GET", location_);
}

// Only plain http to the sender's own address passes, so a reply cannot direct the description
// request to another host. The port and path are not restricted.
bool UpnpServiceImpl::acceptLocation(const std::string& senderAddress, const std::string& location) const {
    std::string scheme;
    std::string host;
    unsigned port = 0;
    std::string directory;
    std::string path;
    core::common::ParseUrl(location, scheme, host, port, directory, path);
    return scheme == "http" && host == senderAddress;
}

void UpnpServiceImpl::startHttp(int taskType, const std::string& taskName, const std::string& method,
                                const std::string& url) {
    // Assigning http_ makes this the current exchange before it starts. The listener goes in as a
    // weak pointer, so the exchange does not keep the service alive.
    http_ = std::make_shared<HttpClient>(ioService_, std::weak_ptr<HttpClientListener>(shared_from_this()),
                                         settings_.httpTimeoutMs);
    http_->setTaskName(taskName);
    http_->setTaskType(taskType);
    http_->setMethod(method);
    http_->start(url);
}

void UpnpServiceImpl::sendSoapRequest(int taskType, const std::string& arguments, const std::string& action) {
    http_ = startSoap(ioService_, taskType, arguments, action, settings_.httpTimeoutMs, true);
}

// io decides which loop runs the exchange: ioService_ for the steps of a request, a private loop
// for the removal. description_ must already be parsed, as it supplies the control URL and the
// service type, which has to be the same in the SOAPACTION header and the envelope.
std::shared_ptr<HttpClient> UpnpServiceImpl::startSoap(boost::asio::io_context& io, int taskType,
                                                       const std::string& arguments, const std::string& action,
                                                       int32_t timeoutMs, bool listener) {
    const std::string serviceType = description_.serviceType;
    auto client = std::make_shared<HttpClient>(
        io, listener ? std::weak_ptr<HttpClientListener>(shared_from_this()) : std::weak_ptr<HttpClientListener>(),
        timeoutMs);
    client->setTaskName(core::common::FormatString("task::type-%d", taskType));
    client->setTaskType(taskType);
    client->setMethod("POST");
    client->setRequestHeader("Content-Type", "text/xml ; charset=\"utf-8\"");
    client->setRequestHeader("SOAPACTION", SoapMessage::ActionHeader(action, serviceType));
    client->setRequestBody(SoapMessage::Envelope(action, serviceType, arguments));
    // Set before the start: a completion is told only of the current exchange.
    if (listener) http_ = client;
    client->start(description_.controlUrl);
    return client;
}

void UpnpServiceImpl::onHttpCompleted(HttpClient& client) {
    // Without this check a late answer to an earlier request would drive the new one forward with
    // the wrong data. After reset() http_ is null, which matches no client.
    if (&client != http_.get()) {
        kUpnpServiceImplLog(kLogInfo, "Completion of an earlier exchange (task type %d) ignored", client.taskType());
        return;
    }
    if (stopped_) return;
    switch (client.taskType()) {
        case kTaskGetIgd: processIgdResponse(client); break;
        case kTaskGetMappedPort: processGetMappedPort(client); break;
        case kTaskAddMappedPort: processAddMappedPort(client); break;
        case kTaskGetExternalIp: processGetExternalIpAddress(client); break;
        // kTaskDeleteMappedPort does not arrive here, because removeMapping starts it without a
        // listener.
        default: break;
    }
}

void UpnpServiceImpl::processIgdResponse(const HttpClient& client) {
    if (!IsSuccess(client)) {
        kProcessIgdResponseLog(kLogInfo, "processIgdResponse failed responseCode %d", client.statusCode());
        notifyResult(request_, false, MapInfo::kResultBadReply);
        return;
    }
    // Our own address as used towards the gateway becomes the target of the mapping. It is also
    // what processGetMappedPort compares entries with, so it must be set before the walk begins.
    localAddress_ = client.localAddress();
    request_.internalClient = localAddress_;
    if (!description_.parse(client.body(), location_)) {
        kProcessIgdResponseLog(kLogInfo, "parseDeviceDescription failed responseCode %d", client.statusCode());
        notifyResult(request_, false, MapInfo::kResultBadReply);
        return;
    }
    getExternalIpAddress();
}

void UpnpServiceImpl::getExternalIpAddress() {
    kGetExternalIpAddressLog(kLogTrace, "getExternalIpAddress %s internal %u external %u", request_.protocol.c_str(),
                             static_cast<unsigned>(request_.internalPort),
                             static_cast<unsigned>(request_.externalPort));
    sendSoapRequest(kTaskGetExternalIp, std::string(), SoapMessage::kGetExternalIpAddress);
}

// A failure here does not end the request: a mapping can be found or added without knowing the
// external address. externalAddress_ then stays empty, as reset() left it.
void UpnpServiceImpl::processGetExternalIpAddress(const HttpClient& client) {
    if (IsSuccess(client)) {
        SoapMessage::ParseExternalIpAddress(client.body(), externalAddress_);
        request_.externalAddress = externalAddress_;
    } else {
        kProcessGetExternalIpAddressLog(kLogInfo, "Get external ip failed,responseCode %d", client.statusCode());
    }
    getGenericPortMappingEntry(0);
}

void UpnpServiceImpl::getGenericPortMappingEntry(int index) {
    // Kept because the completion does not say which index was asked; processGetMappedPort needs
    // it to go on to the next.
    entryIndex_ = index;
    sendSoapRequest(kTaskGetMappedPort, SoapMessage::EntryArguments(index), SoapMessage::kGetGenericPortMappingEntry);
}

void UpnpServiceImpl::processGetMappedPort(const HttpClient& client) {
    // A gateway answers an index past its last entry with an error: the
    // usual end of the walk.
    if (!IsSuccess(client)) {
        kProcessGetMappedPortLog(kLogInfo, "parsePortMappingInfo failed,error_code %d", client.statusCode());
        addPortMapping();
        return;
    }
    MapInfo entry;
    if (!SoapMessage::ParsePortMappingInfo(client.body(), entry)) {
        kProcessGetMappedPortLog(kLogInfo, "parsePortMappingInfo failed,error_code %d", client.statusCode());
        notifyResult(request_, false, MapInfo::kResultBadReply);
        return;
    }
    // The external port is not compared. A request for 8080=>8080 that meets an enabled entry
    // 8080=>9000 for this machine and protocol takes that entry, and the listener is told 9000.
    const bool matches = entry.internalPort == request_.internalPort &&
                         core::common::CompareString(entry.protocol, request_.protocol, true) == 0 &&
                         entry.internalClient == localAddress_ && entry.enabled != 0;
    if (matches) {
        entry.externalAddress = externalAddress_;
        kProcessGetMappedPortLog(kLogInfo, "Map Port already exsists. %s", describeMapping(entry).c_str());
        notifyResult(entry, true, MapInfo::kResultOk);
        return;
    }
    // Indexes 0 to 101 are asked, 102 entries at most. If entry 101 does not match either, the
    // request fails without trying to add a mapping.
    if (entryIndex_ < kLastEntryIndex) {
        getGenericPortMappingEntry(entryIndex_ + 1);
        return;
    }
    kProcessGetMappedPortLog(kLogInfo, "Map Port failed,tryed so many times. %s", describeMapping(request_).c_str());
    notifyResult(request_, false, MapInfo::kResultTooManyEntries);
}

void UpnpServiceImpl::addPortMapping() {
    sendSoapRequest(kTaskAddMappedPort, SoapMessage::AddPortMappingArguments(request_), SoapMessage::kAddPortMapping);
}

void UpnpServiceImpl::processAddMappedPort(const HttpClient& client) {
    if (IsSuccess(client)) {
        kProcessAddMappedPortLog(kLogInfo, "Map Port succuss : %s", describeMapping(request_).c_str());
        notifyResult(request_, true, MapInfo::kResultOk);
        return;
    }
    // Holds the number of refusals before this one. The first five read 0 to 4 and lead to another
    // try; the sixth reads 5 and gives up, so at most six adds are sent.
    const int32_t failures = addRetries_++;
    if (failures >= kMaxAddRetries) {
        kProcessAddMappedPortLog(kLogInfo, "Map Port failed, tryed more then 5 times: %s",
                                 describeMapping(request_).c_str());
        notifyResult(request_, false, MapInfo::kResultAddRefused);
        return;
    }
    // Logged before the port changes, so the line shows the refused one. The new port wraps at 16
    // bits: a request starting at 65534 goes on to 65535 and then to 1.
    kProcessAddMappedPortLog(kLogInfo, "Add port mapping(%d=>%d failed) retry, response %d", request_.internalPort,
                             request_.externalPort, client.statusCode());
    // Another external port each time: P, P+1, P+3, P+6, P+10, P+15.
    request_.externalPort = static_cast<uint16_t>(request_.externalPort + addRetries_);
    // The new port is stored in request_ itself, so a later success reports the port that was
    // really mapped.
    addPortMapping();
}

std::string UpnpServiceImpl::describeMapping(const MapInfo& info) const {
    return core::common::FormatString("%s %s:%d-->%s:%d Device (%s) Ver %s", info.protocol.c_str(),
                                      info.internalClient.c_str(), info.internalPort, info.externalAddress.c_str(),
                                      info.externalPort, description_.device.modelName.c_str(),
                                      description_.device.version.c_str());
}

// info is a copy, so the result code and device fields added here do not alter request_.
void UpnpServiceImpl::notifyResult(MapInfo info, bool success, int32_t code) {
    info.result = code;
    info.deviceVersion = description_.device.version;
    info.deviceName = description_.device.modelName;
    if (stopped_) return;
    // Stored before the listener is called, so a listener that calls stop() from its callback gets
    // this mapping removed.
    if (success) mapped_ = info;
    if (listener_ != nullptr) listener_->onMapResult(info, success);
}

}  // namespace tools::upnp
