#pragma once
#include <cstdint>

// What is known about the far end of a peer session. Only the address is
// measured; the counters are kept for callers that read them and are 0.
namespace rtmfplib_client {

class peer_statistics {
public:
    virtual std::uint64_t round_trip_time() = 0;
    // "address:port" of the far end.
    virtual const char* peer_address() = 0;
    virtual std::uint64_t bytes_sent() = 0;
    virtual std::uint64_t bytes_received() = 0;
    virtual std::uint64_t packets_sent() = 0;
    virtual std::uint64_t packets_received() = 0;
    virtual std::uint64_t packets_lost() = 0;
    virtual std::uint64_t packets_resent() = 0;

protected:
    ~peer_statistics() = default;
};

}  // namespace rtmfplib_client
