#include <chrono>

#include "hostinghandler.h"

namespace rtmfplib::impl {

void log_negative_hosting_delay(std::int32_t delay) {
    LOG(WARNING) << "hosting task request a delay time less than zero: " << delay;
}

namespace {

class steady_clock_source : public clock_source {
public:
    std::int64_t now_ns() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

const clock_source& clock_source::steady() {
    static const steady_clock_source clock;
    return clock;
}

}  // namespace rtmfplib::impl
