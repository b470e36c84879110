#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tools/upnp/MapSettings.h"

namespace boost::asio {
class io_context;
}

namespace upnptest {

// A home router on loopback for the port-mapping tests: answers the SSDP
// search and NAT-PMP on UDP sockets of the engine's own I/O service, and
// serves its description and SOAP control from an HTTP server on its own
// thread. Everything it does is recorded. Set it up before mapping starts.
class FakeGateway {
public:
    enum class From { kGateway, kOtherPort, kOtherAddress };
    struct Datagram {
        std::string bytes;
        From from = From::kGateway;
    };
    struct Entry {
        uint16_t externalPort;
        std::string protocol;
        uint16_t internalPort;
        std::string client;
        std::string enabled;
    };
    // Answers one NAT-PMP request with any number of datagrams.
    using NatPmpHandler = std::function<std::vector<Datagram>(const std::string& request)>;

    static constexpr const char* kExternalAddress = "203.0.113.7";

    explicit FakeGateway(boost::asio::io_context& context);
    ~FakeGateway();

    // Settings that point both legs at this gateway, with short intervals.
    tools::upnp::MapSettings settings() const;

    // SSDP.
    bool answerSearch = true;
    From searchReplyFrom = From::kGateway;
    std::string location;  // empty: our own description URL
    int searches() const;

    // Description and SOAP (read by the server thread once mapping runs).
    std::vector<Entry> entries;
    int refuseAdds = 0;      // AddPortMapping requests refused before one is taken
    double httpDelay = 0.0;  // seconds before each HTTP answer
    // The SOAP action names in the order they arrived.
    std::vector<std::string> actions() const;
    // The bodies of the AddPortMapping requests.
    std::vector<std::string> addBodies() const;
    int httpRequests() const;
    std::string descriptionUrl() const;
    std::string soapHeader(size_t index, const std::string& name) const;

    // NAT-PMP.
    NatPmpHandler natPmp;
    std::vector<std::string> natPmpRequests() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// NAT-PMP replies the way a gateway sends them.
std::string ExternalAddressReply(uint16_t resultCode = 0);
std::string MappingReply(uint8_t opcode, uint16_t internalPort, uint16_t mappedPort, uint32_t lifetime,
                         uint16_t resultCode = 0);

}  // namespace upnptest
