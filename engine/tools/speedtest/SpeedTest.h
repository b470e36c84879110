#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/tools/speedtest/TestCase.h"

namespace boost::asio {
class io_context;
}
namespace core::common {
class SteadyTimer;
}

namespace tools::speedtest {

// Measures how fast this device downloads from the service's CDN nodes:
// asks the node-list host which nodes to test, then downloads each node's
// test file in turn for at most the given time and keeps its speed, time
// and outcome. Results stay readable after the test. Must be held by a
// shared reference; pending downloads and timers keep it alive. Engine
// thread only.
class SpeedTest : public core::supernode::HttpDownloaderListener, public std::enable_shared_from_this<SpeedTest> {
public:
    // Outcome of the node-list request.
    enum ListStatus : int32_t { kNeverRequested = -2, kListTimedOut = -1, kListUnreadable = 0, kListReceived = 1 };
    static constexpr const char* kNodeListTag = "speedtest::download::g3";
    static constexpr const char* kNodeTag = "speedtest::download::node";
    static constexpr int32_t kNodeListTimeoutMs = 10000;

    explicit SpeedTest(boost::asio::io_context& ioService);
    virtual ~SpeedTest();
    SpeedTest(const SpeedTest&) = delete;
    SpeedTest& operator=(const SpeedTest&) = delete;

    // size: passed to the node-list host; timeout: seconds per node;
    // nodeLimit: most nodes tested. The same values while running leave the
    // running test alone; others restart it.
    bool start(int32_t size, int32_t timeout, int32_t nodeLimit);
    bool stop();
    // "json" gives the JSON result, anything else the XML one.
    std::string getResult(const std::string& format);
    std::string getJsonResult();
    std::string getXmlResult();

    int32_t OnHttpData(core::supernode::HttpDownloader* downloader) override;
    void OnHttpComplete(core::supernode::HttpDownloader* downloader) override;

    bool isRunning() const { return running_; }
    const std::vector<TestCase>& items() const { return items_; }
    int32_t status() const { return status_; }
    // The node-list host; a setting with a loopback default.
    std::string nodeListHost;

private:
    void requestNodeList();
    void OnNodeListTimeout();
    bool OnNodeList(core::supernode::HttpDownloader& downloader);
    void startNextTest(int32_t index);
    void OnNodeTimeout();
    void OnNodeComplete(core::supernode::HttpDownloader& downloader);
    // Logs the current download's end with reason, stops and drops it.
    void DropDownload(const char* reason);
    void ArmTimer(int64_t milliseconds, void (SpeedTest::*handler)());
    void CancelTimer();
    void FillFromDownload(TestCase& item, const core::supernode::HttpDownloader& downloader);
    void EndList(int32_t listStatus, const char* format, const std::string& body);
    void RefreshRunningSpeeds();
    int32_t AllFinish() const;
    TestCase* CurrentItem();

    boost::asio::io_context& ioService_;
    // One timer for the node-list request and for each node.
    std::unique_ptr<core::common::SteadyTimer> timer_;
    std::shared_ptr<core::supernode::HttpDownloader> download_;
    std::vector<TestCase> items_;
    std::string host_, geo_, ipstart_, ipend_, desc_;
    int32_t status_ = kNeverRequested;
    int32_t sizeParam_ = 0;
    int32_t nodeLimit_ = 1;
    int32_t currentIndex_ = 0;
    int32_t testTimeout_ = 0;  // seconds
    int32_t nodeListTimeoutMs_ = kNodeListTimeoutMs;
    bool running_ = false;
    std::string nodeListUrl_;
};

}  // namespace tools::speedtest
