#include "tests/engine/tools/upnp/FakeGateway.h"

#include <regex>

#include "engine/core/common/ByteOrder.h"
#include "platform/foundation/Asio.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace upnptest {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

const char* const kServiceType = "urn:schemas-upnp-org:service:WANIPConnection:1";

std::string SoapReply(const std::string& action, const std::string& arguments) {
    return std::string(
               "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>") +
           "<u:" + action + "Response xmlns:u=\"" + kServiceType + "\">" + arguments + "</u:" + action +
           "Response></s:Body></s:Envelope>\r\n";
}

std::string SoapFault(int code) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
           "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
           std::to_string(code) + "</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>\r\n";
}

}  // namespace

struct FakeGateway::Impl : std::enable_shared_from_this<FakeGateway::Impl> {
    explicit Impl(asio::io_context& context)
        : ssdp(context, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          natPmp(context, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          otherPort(context, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          otherAddress(context, udp::endpoint(asio::ip::make_address("127.0.0.2"), 0)) {}

    FakeGateway* owner = nullptr;
    udp::socket ssdp;
    udp::socket natPmp;
    udp::socket otherPort;
    udp::socket otherAddress;
    udp::endpoint ssdpPeer;
    udp::endpoint natPmpPeer;
    std::array<char, 2048> ssdpBuffer{};
    std::array<char, 2048> natPmpBuffer{};
    std::unique_ptr<nettest::LoopbackHttpServer> http;
    mutable std::mutex mutex;
    int searches = 0;
    int adds = 0;
    std::vector<std::string> natPmpRequests;

    udp::socket& socketFor(From from, udp::socket& gateway) {
        if (from == From::kOtherPort) return otherPort;
        if (from == From::kOtherAddress) return otherAddress;
        return gateway;
    }

    void send(udp::socket& socket, const std::string& bytes, const udp::endpoint& peer) {
        boost::system::error_code ignored;
        socket.send_to(asio::buffer(bytes), peer, 0, ignored);
    }

    void receiveSearch() {
        ssdp.async_receive_from(asio::buffer(ssdpBuffer), ssdpPeer,
                                [self = shared_from_this()](const boost::system::error_code& error, size_t) {
                                    if (error) return;
                                    self->onSearch();
                                    self->receiveSearch();
                                });
    }

    void onSearch() {
        {
            std::lock_guard lock(mutex);
            ++searches;
        }
        if (!owner->answerSearch) return;
        const std::string where = owner->location.empty() ? owner->descriptionUrl() : owner->location;
        send(socketFor(owner->searchReplyFrom, ssdp),
             "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: "
             "urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nUSN: uuid:fake::upnp:rootdevice\r\nEXT:\r\n"
             "SERVER: Test/1 UPnP/1.0 Fake/1\r\nLOCATION: " +
                 where + "\r\n\r\n",
             ssdpPeer);
    }

    void receiveNatPmp() {
        natPmp.async_receive_from(asio::buffer(natPmpBuffer), natPmpPeer,
                                  [self = shared_from_this()](const boost::system::error_code& error, size_t size) {
                                      if (error) return;
                                      self->onNatPmp(std::string(self->natPmpBuffer.data(), size));
                                      self->receiveNatPmp();
                                  });
    }

    void onNatPmp(const std::string& request) {
        {
            std::lock_guard lock(mutex);
            natPmpRequests.push_back(request);
        }
        if (!owner->natPmp) return;
        for (const Datagram& reply : owner->natPmp(request))
            send(socketFor(reply.from, natPmp), reply.bytes, natPmpPeer);
    }

    nettest::LoopbackHttpServer::Reply answer(const nettest::LoopbackHttpServer::Request& request) {
        nettest::LoopbackHttpServer::Reply reply;
        reply.contentType = "text/xml; charset=\"utf-8\"";
        reply.delay = owner->httpDelay;
        if (request.method == "GET") {
            reply.body = testsupport::readFile(testsupport::sourceDir() / "testdata/engine/upnp/igd-description.xml");
            return reply;
        }
        const std::string action = request.headers.value("SOAPACTION");
        if (action.find("#GetExternalIPAddress") != std::string::npos) {
            reply.body = SoapReply("GetExternalIPAddress", std::string("<NewExternalIPAddress>") + kExternalAddress +
                                                               "</NewExternalIPAddress>");
        } else if (action.find("#GetGenericPortMappingEntry") != std::string::npos) {
            std::smatch index;
            std::regex_search(request.body, index, std::regex("<NewPortMappingIndex>(\\d+)<"));
            const size_t at = index.empty() ? owner->entries.size() : std::stoul(index[1]);
            if (at >= owner->entries.size()) {
                reply.status = 500;
                reply.body = SoapFault(713);
                return reply;
            }
            const Entry& entry = owner->entries[at];
            reply.body =
                SoapReply("GetGenericPortMappingEntry",
                          "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(entry.externalPort) +
                              "</NewExternalPort><NewProtocol>" + entry.protocol + "</NewProtocol><NewInternalPort>" +
                              std::to_string(entry.internalPort) + "</NewInternalPort><NewInternalClient>" +
                              entry.client + "</NewInternalClient><NewEnabled>" + entry.enabled +
                              "</NewEnabled><NewPortMappingDescription>theirs</NewPortMappingDescription>"
                              "<NewLeaseDuration>0</NewLeaseDuration>");
        } else if (action.find("#AddPortMapping") != std::string::npos) {
            std::lock_guard lock(mutex);
            if (adds++ < owner->refuseAdds) {
                reply.status = 500;
                reply.body = SoapFault(718);
            } else {
                reply.body = SoapReply("AddPortMapping", "");
            }
        } else {
            reply.status = 500;
            reply.body = SoapFault(401);
        }
        return reply;
    }
};

FakeGateway::FakeGateway(asio::io_context& context) : impl_(std::make_shared<Impl>(context)) {
    impl_->owner = this;
    impl_->http = std::make_unique<nettest::LoopbackHttpServer>(
        [impl = impl_.get()](const nettest::LoopbackHttpServer::Request& request) { return impl->answer(request); });
    impl_->receiveSearch();
    impl_->receiveNatPmp();
}

FakeGateway::~FakeGateway() {
    impl_->http.reset();
    boost::system::error_code ignored;
    impl_->ssdp.close(ignored);
    impl_->natPmp.close(ignored);
}

tools::upnp::MapSettings FakeGateway::settings() const {
    tools::upnp::MapSettings settings;
    settings.enabled = true;
    settings.ssdpAddress = "127.0.0.1";
    settings.ssdpPort = impl_->ssdp.local_endpoint().port();
    settings.gateway = "127.0.0.1";
    settings.natPmpPort = impl_->natPmp.local_endpoint().port();
    settings.searchIntervalMs = 100;
    settings.searchCount = 3;
    settings.natPmpRetryMs = 100;
    settings.natPmpRetries = 3;
    settings.httpTimeoutMs = 5000;
    return settings;
}

int FakeGateway::searches() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->searches;
}

std::string FakeGateway::descriptionUrl() const { return impl_->http->url("/rootDesc.xml"); }

int FakeGateway::httpRequests() const { return static_cast<int>(impl_->http->requests().size()); }

std::vector<std::string> FakeGateway::actions() const {
    std::vector<std::string> names;
    for (const auto& request : impl_->http->requests()) {
        const std::string action = request.headers.value("SOAPACTION");
        const size_t hash = action.find('#');
        if (hash != std::string::npos) names.push_back(action.substr(hash + 1, action.size() - hash - 2));
    }
    return names;
}

std::vector<std::string> FakeGateway::addBodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : impl_->http->requests()) {
        if (request.headers.value("SOAPACTION").find("#AddPortMapping") != std::string::npos) {
            bodies.push_back(request.body);
        }
    }
    return bodies;
}

std::string FakeGateway::soapHeader(size_t index, const std::string& name) const {
    const auto requests = impl_->http->requests();
    return index < requests.size() ? requests[index].headers.value(name) : std::string();
}

std::vector<std::string> FakeGateway::natPmpRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->natPmpRequests;
}

std::string ExternalAddressReply(uint16_t resultCode) {
    std::string reply(12, '\0');
    reply[1] = static_cast<char>(128);
    core::common::WriteBigEndian16(&reply[2], resultCode);
    core::common::WriteBigEndian32(&reply[4], 1000);
    reply[8] = static_cast<char>(203);
    reply[10] = static_cast<char>(113);
    reply[11] = 7;
    return reply;
}

std::string MappingReply(uint8_t opcode, uint16_t internalPort, uint16_t mappedPort, uint32_t lifetime,
                         uint16_t resultCode) {
    std::string reply(16, '\0');
    reply[1] = static_cast<char>(128 + opcode);
    core::common::WriteBigEndian16(&reply[2], resultCode);
    core::common::WriteBigEndian32(&reply[4], 1000);
    core::common::WriteBigEndian16(&reply[8], internalPort);
    core::common::WriteBigEndian16(&reply[10], mappedPort);
    core::common::WriteBigEndian32(&reply[12], lifetime);
    return reply;
}

}  // namespace upnptest
