#pragma once
#include <stdexcept>
#include <string>

namespace rtmfplib {
namespace handler_t {

// The failure of one task in one stage: the processing loop contains it, the
// task goes back to its pool (or to the stage's exception outlet) and the
// stage goes on with the next task.
class handler_failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace handler_t

namespace impl {

#define RTMFP_HANDLER_FAILURE(name)                  \
    class name : public handler_t::handler_failure { \
    public:                                          \
        using handler_failure::handler_failure;      \
    }

RTMFP_HANDLER_FAILURE(data_parse_fail);
RTMFP_HANDLER_FAILURE(no_session_fail);
RTMFP_HANDLER_FAILURE(packet_crc_fail);
RTMFP_HANDLER_FAILURE(handshake_create_fail);
RTMFP_HANDLER_FAILURE(session_create_fail);
RTMFP_HANDLER_FAILURE(flow_invalid_fail);
RTMFP_HANDLER_FAILURE(flow_notexist_fail);
// Carries the text of the generation failure it replaces.
RTMFP_HANDLER_FAILURE(data_generate_fail);

#undef RTMFP_HANDLER_FAILURE

}  // namespace impl
}  // namespace rtmfplib
