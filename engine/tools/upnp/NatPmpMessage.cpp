#include "engine/tools/upnp/NatPmpMessage.h"

#include "engine/core/common/ByteOrder.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"

namespace tools::upnp {

using core::common::ReadBigEndian16;
using core::common::ReadBigEndian32;

std::string NatPmpMessage::ExternalAddressRequest() { return std::string(kExternalAddressRequestSize, '\0'); }

std::string NatPmpMessage::MappingRequest(uint8_t opcode, uint16_t internalPort, uint16_t externalPort,
                                          uint32_t lifetime) {
    std::string request(kMappingRequestSize, '\0');
    request[1] = static_cast<char>(opcode);
    core::common::WriteBigEndian16(&request[4], internalPort);
    core::common::WriteBigEndian16(&request[6], externalPort);
    core::common::WriteBigEndian32(&request[8], lifetime);
    return request;
}

uint8_t NatPmpMessage::ProtocolOpcode(const std::string& protocol) {
    if (core::common::CompareString(protocol, "tcp", true) == 0) return kTcpOpcode;
    if (core::common::CompareString(protocol, "udp", true) == 0) return kUdpOpcode;
    return 0;
}

int NatPmpMessage::parse(std::string_view reply) {
    if (reply.size() < 2) return kBadLength;
    version = static_cast<uint8_t>(reply[0]);
    opcode = static_cast<uint8_t>(reply[1]);
    if (version != 0) return kBadVersion;
    if (opcode < kReplyFlag || opcode > kReplyFlag + kTcpOpcode) return kBadOpcode;
    const size_t expected = isExternalAddressReply() ? kExternalAddressReplySize : kMappingReplySize;
    if (reply.size() != expected) return kBadLength;

    const char* data = reply.data();
    resultCode = ReadBigEndian16(data + 2);
    epochSeconds = ReadBigEndian32(data + 4);
    switch (resultCode) {
        case 0: break;
        case 1: return kBadVersion;
        case 2: return kNotAuthorized;
        case 3: return kNetworkFailure;
        case 4: return kOutOfResources;
        case 5: return kBadOpcode;
        default: return kUnknownResult;
    }
    if (isExternalAddressReply()) {
        externalAddress = ReadBigEndian32(data + 8);
    } else {
        internalPort = ReadBigEndian16(data + 8);
        mappedPort = ReadBigEndian16(data + 10);
        lifetime = ReadBigEndian32(data + 12);
    }
    return 0;
}

std::string NatPmpMessage::externalAddressText() const {
    return core::common::FormatString("%u.%u.%u.%u", externalAddress >> 24, (externalAddress >> 16) & 0xFF,
                                      (externalAddress >> 8) & 0xFF, externalAddress & 0xFF);
}

}  // namespace tools::upnp
