#pragma once

namespace boost::asio {
class io_context;
}

namespace tools::speedtest {

// The node speed test of the local server. This build runs no test yet, so
// there is never one to stop. Engine thread only.
class SpeedTest {
public:
    explicit SpeedTest(boost::asio::io_context& ioService);
    virtual ~SpeedTest();
    SpeedTest(const SpeedTest&) = delete;
    SpeedTest& operator=(const SpeedTest&) = delete;

    // True when a test was running.
    bool stop();
    bool isRunning() const { return running_; }

private:
    boost::asio::io_context& ioService_;
    bool running_ = false;
};

}  // namespace tools::speedtest
