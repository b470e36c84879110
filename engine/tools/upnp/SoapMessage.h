#pragma once
#include <string>

namespace tools::upnp {

class MapInfo;

// The SOAP actions sent to the gateway's connection service and the
// readers of their replies.
class SoapMessage {
public:
    static constexpr const char* kGetExternalIpAddress = "GetExternalIPAddress";
    static constexpr const char* kGetGenericPortMappingEntry = "GetGenericPortMappingEntry";
    static constexpr const char* kAddPortMapping = "AddPortMapping";
    static constexpr const char* kDeletePortMapping = "DeletePortMapping";

    // The whole request body of one action of serviceType.
    static std::string Envelope(const std::string& action, const std::string& serviceType,
                                const std::string& arguments);
    // The value of the SOAPACTION header, quotes included.
    static std::string ActionHeader(const std::string& action, const std::string& serviceType);
    static std::string EntryArguments(int index);
    static std::string AddPortMappingArguments(const MapInfo& request);
    // Names the mapping by its external port and protocol.
    static std::string DeletePortMappingArguments(const MapInfo& mapping);

    // Fill entry from a GetGenericPortMappingEntry reply; false (logged)
    // when the reply is not XML or holds no such response.
    static bool ParsePortMappingInfo(const std::string& body, MapInfo& entry);
    // The address of a GetExternalIPAddress reply; on false it is unchanged.
    static bool ParseExternalIpAddress(const std::string& body, std::string& address);
};

}  // namespace tools::upnp
