#pragma once
#include <cstdint>

#include "RecvFlow.h"
#include "rtmfp_ref.h"

namespace rtmfplib {
class Session;
}

// The tasks that carry flow work between the stages.
namespace rtmfplib::task {

// The session's send flows may have something to send.
struct flow_out {
    counted_ref<Session> session;
    void reset() { session.reset(); }
};

// The flow in this slot has messages or completions for the interface.
struct flow_outret {
    std::uint32_t slot = 0;
    counted_ref<Session> session;
    void reset() { *this = flow_outret{}; }
};

// Acknowledgements of the session's receive flows to send: this one (when
// has_ack), preceded by a flow exception report when exception is not 0
// (its low 16 bits are the code), and every other one prepared.
struct flowctrl_out {
    counted_ref<Session> session;
    bool has_ack = false;
    prepared_ack ack;
    std::uint32_t exception = 0;
    void reset() { *this = flowctrl_out{}; }
};

}  // namespace rtmfplib::task
