#include "engine/tools/speedtest/SpeedTest.h"

namespace tools::speedtest {

SpeedTest::SpeedTest(boost::asio::io_context& ioService) : ioService_(ioService) {}

SpeedTest::~SpeedTest() { stop(); }

bool SpeedTest::stop() {
    const bool wasRunning = running_;
    running_ = false;
    return wasRunning;
}

}  // namespace tools::speedtest
