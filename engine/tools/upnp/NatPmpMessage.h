#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tools::upnp {

// The NAT-PMP requests and replies (all fields big-endian).
class NatPmpMessage {
public:
    static constexpr uint8_t kExternalAddressOpcode = 0;
    static constexpr uint8_t kUdpOpcode = 1;
    static constexpr uint8_t kTcpOpcode = 2;
    static constexpr uint8_t kReplyFlag = 128;
    static constexpr size_t kExternalAddressRequestSize = 16;
    static constexpr size_t kMappingRequestSize = 12;
    static constexpr size_t kExternalAddressReplySize = 12;
    static constexpr size_t kMappingReplySize = 16;

    // Decoding errors.
    static constexpr int kBadVersion = -14;
    static constexpr int kBadOpcode = -15;
    static constexpr int kNotAuthorized = -51;
    static constexpr int kNetworkFailure = -52;
    static constexpr int kOutOfResources = -53;
    static constexpr int kUnknownResult = -49;
    static constexpr int kBadLength = -16;

    // The external-address request: version and opcode 0, then zeros to
    // the 16 bytes gateways have always been sent.
    static std::string ExternalAddressRequest();
    // opcode is kUdpOpcode or kTcpOpcode; lifetime in seconds.
    static std::string MappingRequest(uint8_t opcode, uint16_t internalPort, uint16_t externalPort, uint32_t lifetime);
    // kTcpOpcode for "tcp", kUdpOpcode for "udp" (any case), else 0.
    static uint8_t ProtocolOpcode(const std::string& protocol);

    // Reads one reply. Returns 0 or one of the errors above; a reply whose
    // length is not that of its kind is refused before any field is read.
    int parse(std::string_view reply);

    uint8_t version = 0;
    uint8_t opcode = 0;
    uint16_t resultCode = 0;
    uint32_t epochSeconds = 0;
    uint32_t externalAddress = 0;  // host order, external-address reply
    uint16_t internalPort = 0;     // mapping reply
    uint16_t mappedPort = 0;
    uint32_t lifetime = 0;

    bool isExternalAddressReply() const { return opcode == kReplyFlag + kExternalAddressOpcode; }
    bool isMappingReply() const { return opcode == kReplyFlag + kUdpOpcode || opcode == kReplyFlag + kTcpOpcode; }
    std::string externalAddressText() const;
};

}  // namespace tools::upnp
