#pragma once
#include "platform/foundation/Asio.h"

namespace core::common {

// A steady timer that a class can hold by pointer, so its header names the
// timer without including Asio (forward-declare `core::common::SteadyTimer`).
class SteadyTimer {
public:
    explicit SteadyTimer(boost::asio::io_context& context) : timer(context) {}
    boost::asio::steady_timer timer;
};

}  // namespace core::common
