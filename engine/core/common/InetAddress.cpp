#include "engine/core/common/InetAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/TimeFormat.h"

namespace core::common {

namespace {

static_assert(sizeof(sockaddr_in) == 16, "InetAddress mirrors sockaddr_in");

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kLoopback = 0x7F000001;

// inet_aton also takes the short forms ("127.1"), as the C resolver does.
bool ParseDotted(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (text.empty() || inet_aton(text.c_str(), &parsed) == 0) return false;
    address = ntohl(parsed.s_addr);
    return true;
}

}  // namespace

InetAddress::InetAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(raw_, &address, sizeof(raw_));
}

InetAddress::InetAddress(const void* rawAddress) { std::memcpy(raw_, rawAddress, sizeof(raw_)); }

InetAddress InetAddress::FromText(const std::string& text) { return Parse(text, false); }

InetAddress InetAddress::Parse(const std::string& text, bool resolve) {
    std::vector<std::string> items;
    SplitString(text, items, ':', 2, false);
    const std::string host = items.empty() ? "0.0.0.0" : items[0];
    const int port = items.size() > 1 ? ToInt(items[1], 0) : 0;
    InetAddress result = FromIpAndPort(host, static_cast<uint16_t>(port));
    if (result.IsNone() && resolve) result.Resolve(host);
    return result;
}

InetAddress InetAddress::FromIpAndPort(const std::string& ipText, uint16_t port) {
    InetAddress result;
    uint32_t address = kNone;
    if (!ParseDotted(ipText, address)) address = kNone;
    result.SetAddress(address);
    result.SetPort(port);
    return result;
}

InetAddress InetAddress::Loopback() {
    InetAddress result;
    result.SetAddress(kLoopback);
    return result;
}

bool InetAddress::Resolve(const std::string& host) {
    uint32_t address = 0;
    if (ParseDotted(host, address)) {
        SetAddress(address);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        if (result == EAI_NODATA || result == EAI_ADDRFAMILY) errno = ENODATA;
        return false;
    }
    const bool ipv4 = found->ai_family == AF_INET && found->ai_addr != nullptr;
    if (ipv4) {
        SetAddress(ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr));
    } else {
        errno = ENODATA;
    }
    freeaddrinfo(found);
    return ipv4;
}

std::string InetAddress::GetIpText() const { return FormatIpAddress(GetAddress()); }

uint32_t InetAddress::GetAddress() const {
    sockaddr_in address;
    std::memcpy(&address, raw_, sizeof(address));
    return ntohl(address.sin_addr.s_addr);
}

void InetAddress::SetAddress(uint32_t value) {
    sockaddr_in address;
    std::memcpy(&address, raw_, sizeof(address));
    address.sin_addr.s_addr = htonl(value);
    std::memcpy(raw_, &address, sizeof(address));
}

uint16_t InetAddress::GetPort() const {
    sockaddr_in address;
    std::memcpy(&address, raw_, sizeof(address));
    return ntohs(address.sin_port);
}

void InetAddress::SetPort(uint16_t port) {
    sockaddr_in address;
    std::memcpy(&address, raw_, sizeof(address));
    address.sin_port = htons(port);
    std::memcpy(raw_, &address, sizeof(address));
}

bool InetAddress::IsNone() const { return GetAddress() == kNone; }

bool InetAddress::IsAny() const { return GetAddress() == 0; }

bool InetAddress::IsLoopback() const { return GetAddress() == kLoopback; }

}  // namespace core::common
