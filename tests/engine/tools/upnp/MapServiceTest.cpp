#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/tools/upnp/MapEventListener.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/MapService.h"
#include "engine/tools/upnp/NatPmpMessage.h"
#include "engine/tools/upnp/SoapMessage.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/tools/upnp/FakeGateway.h"
#include "tests/support/EngineLoop.h"

namespace tools::upnp {
namespace {

using upnptest::ExternalAddressReply;
using upnptest::FakeGateway;
using upnptest::MappingReply;
using From = FakeGateway::From;

struct Result {
    MapInfo info;
    bool success;
};

class RecordingListener : public MapEventListener {
public:
    void onMapResult(const MapInfo& info, bool success) override { results.push_back({info, success}); }
    std::vector<Result> results;
};

MapInfo ShareRequest(uint16_t port = 1443) {
    MapInfo request;
    request.internalPort = port;
    request.externalPort = port;
    return request;
}

class MapServiceTest : public ::testing::Test {
protected:
    // Maps with the given settings and waits for the first result.
    const Result& mapAndWait(const MapSettings& settings, const MapInfo& request = ShareRequest(),
                             double seconds = 10.0) {
        service = std::make_shared<MapService>(loop.context(), &listener, settings);
        service->map(request);
        EXPECT_TRUE(listener.results.empty()) << "a result came from inside map()";
        const bool arrived = loop.runUntil([this] { return !listener.results.empty(); }, seconds);
        EXPECT_TRUE(arrived) << "no result within " << seconds << " s";
        if (!arrived) listener.results.push_back({MapInfo(), false});
        return listener.results.front();
    }

    testsupport::EngineLoop loop;
    FakeGateway gateway{loop.context()};
    RecordingListener listener;
    std::shared_ptr<MapService> service;
};

TEST_F(MapServiceTest, UpnpAddsTheMappingWithTheGatewaysActions) {
    supernodetest::EngineLogLines log(true);
    MapInfo request = ShareRequest();
    request.leaseDuration = 43200;
    const Result& result = mapAndWait(gateway.settings(), request);
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.info.result, MapInfo::kResultOk);
    EXPECT_EQ(result.info.description, MapInfo::kUpnpTag);
    EXPECT_EQ(result.info.externalPort, 1443);
    EXPECT_EQ(result.info.internalClient, "127.0.0.1");
    EXPECT_EQ(result.info.externalAddress, FakeGateway::kExternalAddress);
    EXPECT_EQ(result.info.deviceName, "KT-Router");
    EXPECT_EQ(result.info.deviceVersion, "1.0");

    EXPECT_EQ(gateway.actions(),
              (std::vector<std::string>{"GetExternalIPAddress", "GetGenericPortMappingEntry", "AddPortMapping"}));
    EXPECT_EQ(gateway.soapHeader(1, "Content-Type"), "text/xml ; charset=\"utf-8\"");
    EXPECT_EQ(gateway.soapHeader(1, "SOAPACTION"),
              "\"urn:schemas-upnp-org:service:WANIPConnection:1#GetExternalIPAddress\"");
    MapInfo sent = request;
    sent.internalClient = "127.0.0.1";
    const std::string expected = SoapMessage::Envelope(
        "AddPortMapping", "urn:schemas-upnp-org:service:WANIPConnection:1", SoapMessage::AddPortMappingArguments(sent));
    ASSERT_EQ(gateway.addBodies().size(), 1u);
    EXPECT_EQ(gateway.addBodies().front(), expected);
    EXPECT_TRUE(gateway.natPmpRequests().empty());
    // Each step's lines carry the step's name; the walk of the gateway's
    // entries ends on its error answer.
    const std::string upnp = "tools::upnp::UpnpServiceImpl::";
    EXPECT_TRUE(log.Logged(upnp + "onSearchDeviceTimer", "begin to search device"));
    EXPECT_TRUE(log.Logged(upnp + "getExternalIpAddress", "getExternalIpAddress "));
    EXPECT_TRUE(log.Logged(upnp + "processGetMappedPort", "parsePortMappingInfo failed,error_code 500"));
    EXPECT_TRUE(log.Logged(upnp + "processAddMappedPort", "Map Port succuss : "));
}

TEST_F(MapServiceTest, UpnpReportsAnEnabledEntryOfOursWithoutAdding) {
    gateway.entries = {
        {3000, "TCP", 1443, "127.0.0.9", "1"},  // another host
        {3001, "TCP", 1443, "127.0.0.1", "0"},  // disabled
        {3002, "UDP", 1443, "127.0.0.1", "1"},  // another protocol
        {3003, "tcp", 1443, "127.0.0.1", "1"},
    };
    const Result& result = mapAndWait(gateway.settings());
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.info.externalPort, 3003);
    EXPECT_EQ(result.info.description, "theirs");
    EXPECT_EQ(result.info.externalAddress, FakeGateway::kExternalAddress);
    EXPECT_TRUE(gateway.addBodies().empty());
}

TEST_F(MapServiceTest, UpnpMovesThroughExternalPortsWhenRefused) {
    struct Case {
        int refused;
        bool success;
        std::vector<uint16_t> ports;
    };
    const Case cases[] = {
        {2, true, {1443, 1444, 1446}},
        {6, false, {1443, 1444, 1446, 1449, 1453, 1458}},
    };
    for (const Case& c : cases) {
        FakeGateway refusing(loop.context());
        refusing.refuseAdds = c.refused;
        listener.results.clear();
        const Result result = mapAndWait(refusing.settings());
        EXPECT_EQ(result.success, c.success) << c.refused;
        EXPECT_EQ(result.info.result, c.success ? MapInfo::kResultOk : MapInfo::kResultAddRefused);
        EXPECT_EQ(result.info.externalPort, c.ports.back());
        std::vector<uint16_t> tried;
        for (const std::string& body : refusing.addBodies()) {
            const size_t at = body.find("<NewExternalPort>") + 17;
            tried.push_back(static_cast<uint16_t>(std::stoi(body.substr(at))));
        }
        EXPECT_EQ(tried, c.ports);
        service->stop();
    }
}

TEST_F(MapServiceTest, NoUpnpGatewayHandsTheRequestToNatPmp) {
    supernodetest::EngineLogLines log(true);
    gateway.answerSearch = false;
    gateway.natPmp = [](const std::string& request) -> std::vector<FakeGateway::Datagram> {
        if (request.size() == 16) return {{ExternalAddressReply()}};
        return {{MappingReply(2, 1443, 2000, 7200)}};
    };
    const MapSettings settings = gateway.settings();
    const Result& result = mapAndWait(settings);
    ASSERT_TRUE(result.success);
    EXPECT_EQ(listener.results.size(), 1u) << "the UPnP leg's failure is not passed on";
    EXPECT_EQ(gateway.searches(), settings.searchCount);
    EXPECT_EQ(result.info.description, MapInfo::kNatPmpTag);
    EXPECT_EQ(result.info.result, MapInfo::kResultOk);
    EXPECT_EQ(result.info.externalPort, 2000);
    EXPECT_EQ(result.info.leaseDuration, 7200);
    EXPECT_EQ(result.info.externalAddress, FakeGateway::kExternalAddress);
    EXPECT_EQ(result.info.deviceName, MapInfo::kNatPmpDeviceName);
    const auto requests = gateway.natPmpRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], NatPmpMessage::ExternalAddressRequest());
    EXPECT_EQ(requests[1], NatPmpMessage::MappingRequest(NatPmpMessage::kTcpOpcode, 1443, 1443, 604800));
    const std::string natPmp = "tools::upnp::NatPmpServiceImpl::";
    EXPECT_TRUE(log.Logged(natPmp + "onSearchDeviceTimer", "begin to search device"));
    EXPECT_TRUE(log.Logged(natPmp + "onReadSearchDeviceResponse", "Get external ip "));
    EXPECT_TRUE(log.Logged(natPmp + "onReadMapLocalPortResponse", "Map external port succsess TCP 1443-->"));
}

// The adapter and both legs each leave a trace line as they go, under the
// name of their destructor.
TEST_F(MapServiceTest, AdapterAndLegsTraceTheirEnd) {
    supernodetest::EngineLogLines log(true);
    gateway.answerSearch = false;
    const Result& result = mapAndWait(gateway.settings());
    EXPECT_EQ(result.info.description, MapInfo::kNatPmpTag);
    service->stop();
    service.reset();
    const std::pair<std::string, std::string> ends[] = {
        {"MapServiceAdpter::~MapServiceAdpter", "Memory cleaned"},
        {"UpnpServiceImpl::~UpnpServiceImpl", "Object destoryed!"},
        {"NatPmpServiceImpl::~NatPmpServiceImpl", "Object destoryed!"},
    };
    // The legs go once their last handler has run.
    EXPECT_TRUE(loop.runUntil([&] {
        for (const auto& [scope, message] : ends) {
            if (!log.Logged(scope, message)) return false;
        }
        return true;
    }));
    for (const auto& [scope, message] : ends) {
        EXPECT_TRUE(log.Logged(scope, message)) << scope;
        EXPECT_EQ(log.LevelOf(scope + "("), core::common::kLogTrace) << scope;
    }
}

TEST_F(MapServiceTest, NatPmpTakesOnlyWellFormedRepliesFromTheGateway) {
    const std::string address = ExternalAddressReply();
    const std::string mapping = MappingReply(2, 1443, 1443, 3600);
    gateway.natPmp = [&](const std::string& request) -> std::vector<FakeGateway::Datagram> {
        const std::string& good = request.size() == 16 ? address : mapping;
        // A bad reply from elsewhere must not shadow the gateway's own.
        const std::string forged = request.size() == 16 ? ExternalAddressReply(3) : MappingReply(2, 1443, 9, 1);
        return {{good.substr(0, good.size() - 1)},
                {good + std::string(1, '\0')},
                {forged, From::kOtherPort},
                {forged, From::kOtherAddress},
                {good}};
    };
    MapSettings settings = gateway.settings();
    settings.upnpEnabled = false;
    const Result& result = mapAndWait(settings);
    ASSERT_TRUE(result.success) << result.info.result;
    EXPECT_EQ(result.info.externalPort, 1443);
    EXPECT_EQ(result.info.externalAddress, FakeGateway::kExternalAddress);
    EXPECT_EQ(gateway.natPmpRequests().size(), 2u) << "the good replies arrived before any resend";
}

TEST_F(MapServiceTest, NatPmpResendsUntilAPausedGatewayAnswers) {
    // The gateway drops what reaches it while it is paused, as a router that
    // is busy or restarting does.
    int dropped = 0;
    gateway.natPmp = [&](const std::string& request) -> std::vector<FakeGateway::Datagram> {
        if (dropped < 2) {
            ++dropped;
            return {};
        }
        if (request.size() == 16) return {{ExternalAddressReply()}};
        return {{MappingReply(2, 1443, 1443, 3600)}};
    };
    MapSettings settings = gateway.settings();
    settings.upnpEnabled = false;
    const Result& result = mapAndWait(settings);
    ASSERT_TRUE(result.success) << result.info.result;
    const auto requests = gateway.natPmpRequests();
    // A loaded machine may resend the mapping request once more as well.
    ASSERT_GE(requests.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[i], NatPmpMessage::ExternalAddressRequest()) << i;
    EXPECT_EQ(requests[3].size(), NatPmpMessage::kMappingRequestSize);
}

TEST_F(MapServiceTest, NatPmpFailuresEndInOneReport) {
    using Handler = FakeGateway::NatPmpHandler;
    struct Case {
        const char* name;
        std::string protocol;
        Handler handler;
        int32_t result;
    };
    const Case cases[] = {
        {"silent gateway", "TCP", [](const std::string&) { return std::vector<FakeGateway::Datagram>{}; },
         MapInfo::kResultNoGateway},
        {"mapping unanswered", "TCP",
         [](const std::string& request) {
             return request.size() == 16 ? std::vector<FakeGateway::Datagram>{{ExternalAddressReply()}}
                                         : std::vector<FakeGateway::Datagram>{};
         },
         MapInfo::kResultNoAnswer},
        {"mapping granted for no time", "UDP",
         [](const std::string& request) {
             return std::vector<FakeGateway::Datagram>{
                 {request.size() == 16 ? ExternalAddressReply() : MappingReply(1, 1443, 1443, 0)}};
         },
         MapInfo::kResultNoAnswer},
        {"wrong opcode", "TCP",
         [](const std::string&) {
             std::string reply = ExternalAddressReply();
             reply[1] = static_cast<char>(131);
             return std::vector<FakeGateway::Datagram>{{reply + std::string(4, '\0')}};
         },
         MapInfo::kResultNoGateway},
        {"not authorised", "TCP",
         [](const std::string& request) {
             return std::vector<FakeGateway::Datagram>{
                 {request.size() == 16 ? ExternalAddressReply() : MappingReply(2, 1443, 1443, 0, 2)}};
         },
         MapInfo::kResultNoGateway},
        {"unknown protocol", "SCTP",
         [](const std::string&) { return std::vector<FakeGateway::Datagram>{{ExternalAddressReply()}}; },
         MapInfo::kResultBadProtocol},
    };
    for (const Case& c : cases) {
        FakeGateway natPmpGateway(loop.context());
        natPmpGateway.natPmp = c.handler;
        MapSettings settings = natPmpGateway.settings();
        settings.upnpEnabled = false;
        MapInfo request = ShareRequest();
        request.protocol = c.protocol;
        listener.results.clear();
        const int64_t start = core::common::GetTickMicroseconds();
        const Result result = mapAndWait(settings, request);
        const int64_t elapsedMs = (core::common::GetTickMicroseconds() - start) / 1000;
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_EQ(result.info.result, c.result) << c.name;
        EXPECT_EQ(result.info.description, MapInfo::kNatPmpTag) << c.name;
        // One request and its resends, then the report: no more than the
        // resends take, plus slack for a loaded machine.
        EXPECT_LT(elapsedMs, (settings.natPmpRetries + 1) * settings.natPmpRetryMs + 3000) << c.name;
        loop.runFor(std::chrono::milliseconds(2 * settings.natPmpRetryMs));
        EXPECT_EQ(listener.results.size(), 1u) << c.name;
        service->stop();
    }
}

TEST_F(MapServiceTest, GatewayThatNeverAnswersHttpIsGivenUp) {
    gateway.httpDelay = 30.0;
    MapSettings settings = gateway.settings();
    settings.httpTimeoutMs = 300;
    const int64_t start = core::common::GetTickMicroseconds();
    const Result& result = mapAndWait(settings);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.info.result, MapInfo::kResultBadReply);
    EXPECT_LT(core::common::GetTickMicroseconds() - start, 5000000);
    EXPECT_EQ(gateway.httpRequests(), 1);
}

TEST_F(MapServiceTest, SearchRepliesCountOnlyFromTheGatewayAndPointingAtIt) {
    struct Case {
        const char* name;
        From from;
        std::string location;
        int32_t firstResult;
    };
    const Case cases[] = {
        {"reply from another host", From::kOtherAddress, "", MapInfo::kResultNoGateway},
        {"location elsewhere", From::kGateway, "http://127.0.0.3:1/rootDesc.xml", MapInfo::kResultBadReply},
        {"location not http", From::kGateway, "file:///etc/passwd", MapInfo::kResultBadReply},
    };
    for (const Case& c : cases) {
        FakeGateway other(loop.context());
        other.searchReplyFrom = c.from;
        other.location = c.location;
        MapSettings settings = other.settings();
        settings.natPmpEnabled = false;
        listener.results.clear();
        mapAndWait(settings);
        ASSERT_TRUE(loop.runUntil([&] {
            return !listener.results.empty() && listener.results.back().info.result == MapInfo::kResultNoGateway;
        })) << c.name;
        EXPECT_EQ(listener.results.front().info.result, c.firstResult) << c.name;
        for (const Result& result : listener.results) EXPECT_FALSE(result.success) << c.name;
        EXPECT_EQ(other.httpRequests(), 0) << c.name;
        service->stop();
    }
}

TEST_F(MapServiceTest, MappingIsOffUnlessTurnedOn) {
    const MapSettings defaults;
    EXPECT_FALSE(defaults.enabled);
    EXPECT_EQ(defaults.ssdpAddress, "127.0.0.1");
    EXPECT_TRUE(defaults.gateway.empty());

    MapSettings settings = gateway.settings();
    settings.enabled = false;
    const Result& result = mapAndWait(settings);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.info.result, MapInfo::kResultDisabled);
    loop.runFor(std::chrono::milliseconds(200));
    EXPECT_EQ(gateway.searches(), 0);
    EXPECT_TRUE(gateway.natPmpRequests().empty());
}

TEST_F(MapServiceTest, StoppedServiceReportsNothingEvenForExchangesUnderWay) {
    gateway.httpDelay = 0.2;
    service = std::make_shared<MapService>(loop.context(), &listener, gateway.settings());
    service->map(ShareRequest());
    ASSERT_TRUE(loop.runUntil([&] { return gateway.httpRequests() >= 1; }));
    service->stop();
    service.reset();
    loop.runFor(std::chrono::milliseconds(600));
    EXPECT_TRUE(listener.results.empty());
    EXPECT_EQ(gateway.httpRequests(), 1) << "a stopped leg starts no further exchange";
}

}  // namespace
}  // namespace tools::upnp
