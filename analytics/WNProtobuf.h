#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace deviceinfo {
class DataInfoEntity;
}
namespace foundation {
class Timer;
}
namespace net {
class HttpTask;
}

// Reports the device's identity and software versions to the open-interface
// host, only when they differ from the last report the host accepted. What
// an accepted report was based on is kept in "ProtobufReport.plist" in the
// Documents directory. One reporter serves one run; the caller keeps it until
// the reply has come (a reporter that is gone by then stores nothing).
class WNProtobuf : public std::enable_shared_from_this<WNProtobuf> {
public:
    static constexpr const char* kReportFileName = "ProtobufReport.plist";
    static constexpr const char* kReportPath = "/dp/proto/writeDataInfo.do";
    static constexpr double kReportDelay = 60;  // seconds

    // Gives the device id kept in the keychain, or "" when there is none.
    using DeviceIdSource = std::function<std::string()>;

    // The application names where its keychain device id comes from; without
    // a source the report goes without it.
    static void setDeviceIdSource(DeviceIdSource source);

    // A new reporter, already running (see run).
    static std::shared_ptr<WNProtobuf> reportApplicationDelay(bool delay);

    WNProtobuf();
    ~WNProtobuf();
    WNProtobuf(const WNProtobuf&) = delete;
    WNProtobuf& operator=(const WNProtobuf&) = delete;

    // One run: reads the device facts and, when a report is due, sends it
    // after kReportDelay seconds on the main run loop (delay) or at once,
    // cancelling a pending timer and a running upload of this reporter.
    void run(bool delay);
    // Whether the current facts differ from those of the last accepted report.
    bool needReport() const;
    // Sends the built message; an accepted reply stores infoDict.
    void report();
    static bool saveInPlist(const foundation::PropertyList::Dictionary& info);

    const foundation::PropertyList::Dictionary& infoDict() const { return infoDict_; }
    // The running upload, if any.
    const std::shared_ptr<net::HttpTask>& myTask() const { return myTask_; }

private:
    static foundation::PropertyList::Dictionary currentInfo();
    void fillMessage();
    void onReply(const std::string& body);

    foundation::PropertyList::Dictionary infoDict_;
    std::shared_ptr<foundation::Timer> myTimer_;
    std::shared_ptr<net::HttpTask> myTask_;
    std::unique_ptr<deviceinfo::DataInfoEntity> dataBuilder_;
};
