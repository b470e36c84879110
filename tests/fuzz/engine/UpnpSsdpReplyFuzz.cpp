// Search replies come from whatever answers on the local network: any
// datagram must give the reply's headers or a refusal, and the location it
// names is read as the gateway's description address. The same datagram is
// also read as a NAT-PMP reply, which is taken only at its kind's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/common/Log.h"
#include "engine/core/common/UrlParser.h"
#include "engine/tools/upnp/NatPmpMessage.h"
#include "engine/tools/upnp/SsdpMessage.h"

using tools::upnp::NatPmpMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::Log;
    if (Log::Create()) Log::Instance()->SetLogType(0);
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);

    std::map<std::string, std::string> headers;
    if (tools::upnp::SsdpMessage::ParseReply(datagram, headers)) {
        for (const auto& [name, value] : headers)
            for (char c : name)
                if (c >= 'A' && c <= 'Z') std::abort();  // names are compared lower-cased
        std::string scheme, host, directory, path;
        unsigned port = 0;
        core::common::ParseUrl(headers["location"], scheme, host, port, directory, path);
    }

    NatPmpMessage reply;
    if (reply.parse(datagram) == 0) {
        const bool whole = (reply.isExternalAddressReply() && size == NatPmpMessage::kExternalAddressReplySize) ||
                           (reply.isMappingReply() && size == NatPmpMessage::kMappingReplySize);
        if (!whole) std::abort();
        reply.externalAddressText();
    }
    return 0;
}
