#pragma once
#include <string>

#include "peer_statistics.h"

namespace rtmfplib {
class stack_interface_session;
}

// The far end's address of an open peer session, taken once when it opened.
namespace rtmfplib_client {

class peer_statistics_impl final : public peer_statistics {
public:
    explicit peer_statistics_impl(const rtmfplib::stack_interface_session& session);

    std::uint64_t round_trip_time() override { return 0; }
    const char* peer_address() override { return address_.c_str(); }
    std::uint64_t bytes_sent() override { return 0; }
    std::uint64_t bytes_received() override { return 0; }
    std::uint64_t packets_sent() override { return 0; }
    std::uint64_t packets_received() override { return 0; }
    std::uint64_t packets_lost() override { return 0; }
    std::uint64_t packets_resent() override { return 0; }

private:
    std::string address_;
};

}  // namespace rtmfplib_client
