#pragma once
#include <cstdint>
#include <string>

namespace core::common {

// An IPv4 socket address, stored as the 16 bytes of the platform's
// sockaddr_in so it can be handed to socket calls as it is. An address that
// did not parse is 255.255.255.255 (IsNone).
class InetAddress {
public:
    // 0.0.0.0, port 0.
    InetAddress();
    // Copies a raw 16-byte socket address unchanged.
    explicit InetAddress(const void* rawAddress);

    // "host:port" without name resolution.
    static InetAddress FromText(const std::string& text);
    // "host:port"; an unparsed host is looked up when resolve is true.
    static InetAddress Parse(const std::string& text, bool resolve);
    static InetAddress FromIpAndPort(const std::string& ipText, uint16_t port);
    static InetAddress Loopback();

    // A dotted address is taken as it is, a name is looked up (blocking).
    // ENODATA when the name has no IPv4 address. Unchanged on failure.
    bool Resolve(const std::string& host);

    std::string GetIpText() const;
    uint32_t GetAddress() const;  // host order
    void SetAddress(uint32_t address);
    uint16_t GetPort() const;  // host order
    void SetPort(uint16_t port);
    bool IsNone() const;
    bool IsAny() const;
    bool IsLoopback() const;

    const void* Raw() const { return raw_; }
    static constexpr size_t RawSize() { return sizeof(raw_); }

private:
    alignas(4) uint8_t raw_[16];
};

}  // namespace core::common
