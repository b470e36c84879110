#include "peer_statistics_impl.h"

#include <algorithm>

#include "endpoint.h"
#include "rtmfpstack.h"

namespace rtmfplib_client {

namespace {

std::string far_address_text(const rtmfplib::stack_if::endpoint_record* record) {
    if (record == nullptr) return {};
    rtmfplib::endpoint far;
    std::copy(std::begin(record->address), std::end(record->address), far.address.begin());
    far.port = record->port;
    far.is_ipv6 = record->ipv6;
    return rtmfplib::endpoint_to_string(far);
}

}  // namespace

peer_statistics_impl::peer_statistics_impl(const rtmfplib::stack_interface_session& session)
    : address_(far_address_text(session.endpoint())) {}

}  // namespace rtmfplib_client
