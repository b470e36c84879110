#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/tools/upnp/DeviceDescription.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/SoapMessage.h"
#include "engine/tools/upnp/SsdpMessage.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/TestSupport.h"

namespace tools::upnp {
namespace {

const char* const kIp = DeviceDescription::kIpConnection;
const char* const kPpp = DeviceDescription::kPppConnection;

std::string Service(const std::string& type, const std::string& control) {
    return "<service><serviceType>" + type + "</serviceType><controlURL>" + control + "</controlURL></service>";
}

// A gateway description with the three-level device chain; the services
// sit on the connection device.
std::string Description(const std::string& services, const std::string& urlBase = "",
                        const std::string& gatewayType = "urn:schemas-upnp-org:device:InternetGatewayDevice:1") {
    return "<?xml version=\"1.0\"?><root>" + (urlBase.empty() ? "" : "<URLBase>" + urlBase + "</URLBase>") +
           "<specVersion><major>1</major><minor>1</minor></specVersion>"
           "<device><deviceType>" +
           gatewayType +
           "</deviceType><modelName>M</modelName><deviceList>"
           "<device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList>"
           "<device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
           "<serviceList>" +
           services + "</serviceList></device></deviceList></device></deviceList></device></root>";
}

TEST(SsdpMessage, SearchDatagramIsByteExact) {
    const std::string datagram = SsdpMessage::SearchRequest("239.255.255.250", 1900);
    const std::string expected =
        "M-SEARCH * HTTP/1.1\r\n"
        "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
        "MX: 3\r\n"
        "Man:\"ssdp:discover\"\r\n"
        "HOST: 239.255.255.250:1900\r\n"
        "\r\n";
    EXPECT_EQ(datagram, expected + std::string(1, '\0'));
    EXPECT_EQ(datagram.size(), 137u);
}

TEST(SsdpMessage, ReadsRepliesAndRefusesThoseWithoutStatusLine) {
    struct Case {
        std::string reply;
        bool accepted;
        std::string location;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n  Location :  http://127.0.0.1:5000/rootDesc.xml \r\n"
         "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n\r\n",
         true, "http://127.0.0.1:5000/rootDesc.xml"},
        {"HTTP/1.1 200 OK\nLOCATION:http://127.0.0.1/d.xml", true, "http://127.0.0.1/d.xml"},
        {"HTTP/1.1 200 OK\r\nEXT:\r\n", true, ""},
        {"HTTP/1.1 200\r\nLOCATION: http://127.0.0.1/d.xml\r\n", false, ""},
        {"", false, ""},
        {std::string("HTTP/1.1 200 OK\r\n\0\0LOCATION", 27), true, ""},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> headers;
        EXPECT_EQ(SsdpMessage::ParseReply(c.reply, headers), c.accepted) << c.reply;
        if (c.accepted) {
            EXPECT_EQ(headers["location"], c.location) << c.reply;
        }
    }
}

TEST(SoapMessage, RequestsAreTheGatewaysTexts) {
    MapInfo request;
    request.internalPort = 1443;
    request.externalPort = 1443;
    request.internalClient = "192.168.1.23";
    request.leaseDuration = 43200;
    const std::string arguments = SoapMessage::AddPortMappingArguments(request);
    EXPECT_EQ(arguments,
              "<NewRemoteHost></NewRemoteHost>\r\n"
              "<NewExternalPort>1443</NewExternalPort>\r\n"
              "<NewProtocol>TCP</NewProtocol>\r\n"
              "<NewInternalPort>1443</NewInternalPort>\r\n"
              "<NewInternalClient>192.168.1.23</NewInternalClient>\r\n"
              "<NewEnabled>1</NewEnabled>\r\n"
              "<NewPortMappingDescription>RVN-UPNP</NewPortMappingDescription>\r\n"
              "<NewLeaseDuration>43200</NewLeaseDuration>\r\n");
    EXPECT_EQ(SoapMessage::Envelope("AddPortMapping", kIp, arguments),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
              "<s:Body>\r\n"
              "<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n" +
                  arguments +
                  "</u:AddPortMapping>\r\n"
                  "</s:Body>\r\n"
                  "</s:Envelope>\r\n");
    EXPECT_EQ(SoapMessage::EntryArguments(7), "<NewPortMappingIndex>7</NewPortMappingIndex>");
    EXPECT_EQ(SoapMessage::ActionHeader("GetExternalIPAddress", kPpp),
              "\"urn:schemas-upnp-org:service:WANPPPConnection:1#GetExternalIPAddress\"");
}

TEST(SoapMessage, ReadsRepliesAndRefusesOthers) {
    const std::string entryReply =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<u:GetGenericPortMappingEntryResponse xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
        "<NewRemoteHost></NewRemoteHost><NewExternalPort>2000</NewExternalPort><NewProtocol>tcp</NewProtocol>"
        "<NewInternalPort>1443</NewInternalPort><NewInternalClient>10.0.0.5</NewInternalClient>"
        "<NewEnabled>true</NewEnabled><NewPortMappingDescription>other</NewPortMappingDescription>"
        "<NewLeaseDuration>60</NewLeaseDuration></u:GetGenericPortMappingEntryResponse></s:Body></s:Envelope>";
    MapInfo entry;
    ASSERT_TRUE(SoapMessage::ParsePortMappingInfo(entryReply, entry));
    EXPECT_EQ(entry.externalPort, 2000);
    EXPECT_EQ(entry.internalPort, 1443);
    EXPECT_EQ(entry.protocol, "tcp");
    EXPECT_EQ(entry.internalClient, "10.0.0.5");
    EXPECT_EQ(entry.description, "other");
    EXPECT_EQ(entry.leaseDuration, 60);
    EXPECT_EQ(entry.enabled, 0) << "\"true\" is not a number, so the entry counts as disabled";

    std::string address = "unchanged";
    const std::string otherPrefix =
        "<s:Envelope xmlns:s=\"x\"><s:Body><m:GetExternalIPAddressResponse xmlns:m=\"y\">"
        "<NewExternalIPAddress>203.0.113.9</NewExternalIPAddress></m:GetExternalIPAddressResponse></s:Body>"
        "</s:Envelope>";
    EXPECT_FALSE(SoapMessage::ParseExternalIpAddress(otherPrefix, address));
    EXPECT_FALSE(SoapMessage::ParseExternalIpAddress("<s:Envelope><unclosed>", address));
    EXPECT_FALSE(SoapMessage::ParsePortMappingInfo("", entry));
    EXPECT_EQ(address, "unchanged");
    std::string prefixed = otherPrefix;
    for (std::string::size_type at; (at = prefixed.find("m:")) != std::string::npos;) prefixed.replace(at, 2, "u:");
    EXPECT_TRUE(SoapMessage::ParseExternalIpAddress(prefixed, address));
    EXPECT_EQ(address, "203.0.113.9");
}

TEST(DeviceDescription, FixtureLeadsToTheIpConnectionService) {
    const std::string body =
        testsupport::readFile(testsupport::sourceDir() / "testdata/engine/upnp/igd-description.xml");
    DeviceDescription description;
    ASSERT_TRUE(description.parse(body, "http://127.0.0.1:5000/rootDesc.xml")) << description.error;
    EXPECT_EQ(description.serviceType, kIp);
    EXPECT_EQ(description.controlUrl, "http://127.0.0.1:5000/ctl/IPConn");
    EXPECT_EQ(description.device.version, "1.0");
    EXPECT_EQ(description.device.friendlyName, "Test Home Router");
    EXPECT_EQ(description.device.modelName, "KT-Router");
    EXPECT_EQ(description.device.modelNumber, "7");
}

TEST(DeviceDescription, ControlUrlFromBaseLocationOrItself) {
    struct Case {
        std::string urlBase;
        std::string control;
        std::string location;
        std::string expected;
    };
    const Case cases[] = {
        {"http://192.168.1.1:5000/", "/ctl/IPConn", "http://h/d.xml", "http://192.168.1.1:5000/ctl/IPConn"},
        {"http://192.168.1.1:5000/", "ctl/IPConn", "http://h/d.xml", "http://192.168.1.1:5000/ctl/IPConn"},
        {"", "ctl/IPConn", "http://192.168.1.1:5000/rootDesc.xml", "http://192.168.1.1:5000//ctl/IPConn"},
        {"", "/ctl/IPConn", "http://192.168.1.1/rootDesc.xml", "http://192.168.1.1:0/ctl/IPConn"},
        {"", "HTTP://10.1.1.1:80/c", "http://h/d.xml", "HTTP://10.1.1.1:80/c"},
        {"", "c", "http://192.168.1.1:49000/igd/desc.xml", "http://192.168.1.1:49000/igd//c"},
    };
    for (const Case& c : cases) {
        DeviceDescription description;
        ASSERT_TRUE(description.parse(Description(Service(kIp, c.control), c.urlBase), c.location))
            << description.error;
        EXPECT_EQ(description.controlUrl, c.expected) << c.urlBase << " + " << c.control;
    }
}

TEST(DeviceDescription, FirstConnectionServiceWinsWhicheverKind) {
    DeviceDescription description;
    ASSERT_TRUE(description.parse(Description(Service("urn:other", "/o") + Service(kPpp, "/ppp") + Service(kIp, "/ip")),
                                  "http://127.0.0.1:1/d.xml"));
    EXPECT_EQ(description.serviceType, kPpp);
    EXPECT_EQ(description.controlUrl, "http://127.0.0.1:1/ppp");
}

// Each refusal has its reason; the unreadable document and a device without
// a usable connection service are also told in the log, each under its
// own name, the others only by the caller's line.
TEST(DeviceDescription, UnusableDescriptionsFailWithAReason) {
    const std::string location = "http://127.0.0.1:1/d.xml";
    const std::string unreadable = "tools::upnp::UpnpServiceImpl::parseDeviceDescription::parse xml failed";
    const std::string noService = "tools::upnp::MapServiceImpl::parseDeviceDescription::parse xml failed ";
    const std::string chainWithoutServices =
        "<root><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList>"
        "<device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList>"
        "<device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType></device>"
        "</deviceList></device></deviceList></device></root>";
    const struct {
        std::string body;
        std::string location;
        std::string told;  // scope "::" message, or empty for none
    } cases[] = {
        {"not xml <", location, unreadable},
        {"<root><device>", location, unreadable},
        {"", location, unreadable},
        {Description(Service(kIp, "/c"), "", "urn:schemas-upnp-org:device:InternetGatewayDevice:2"), location, ""},
        {"<root><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType></device></root>",
         location, ""},
        {chainWithoutServices, location, noService + "cannot find serviceList"},
        {Description(Service("urn:schemas-upnp-org:service:WANIPConnection:2", "/c")), location,
         noService + "connot find serviceType"},
        {Description(Service(kIp, "")), location, noService + "control_url empty"},
        {Description(Service(kIp, "relative")), "/d.xml", ""},
    };
    for (const auto& c : cases) {
        supernodetest::EngineLogLines log(true);
        DeviceDescription description;
        EXPECT_FALSE(description.parse(c.body, c.location)) << c.body;
        EXPECT_FALSE(description.error.empty()) << c.body;
        EXPECT_TRUE(description.controlUrl.empty()) << c.body;
        std::vector<std::string> told;
        for (const std::string& line : log.Lines()) {
            const size_t text = line.find(")::") + 3;
            if (line.compare(text, std::string::npos, c.body) == 0) continue;  // the body, traced
            told.push_back(line.substr(0, line.find('(')) + "::" + line.substr(text));
            EXPECT_EQ(log.LevelOf(line), core::common::kLogInfo) << line;
        }
        EXPECT_EQ(told, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told}) << c.body;
    }
}

}  // namespace
}  // namespace tools::upnp
