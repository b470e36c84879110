#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/protocol/base/Session.h"
#include "engine/protocol/base/Timer.h"

namespace protocol::cdn {

class RTMPSource;

// The CDN manager's session for a real-time stream: one RTMP node. It moves
// no data itself; the first start command creates an RTMPSource that feeds
// the channel's media, later commands steer it, and a 5-second watchdog
// reports the session closed once the source's connection has ended.
// Primary when created with an empty URL (it plays the channel's own URL),
// General otherwise. Engine thread only.
class RtlSession : public base::Session {
public:
    static constexpr int32_t kWatchdogTimerId = 0;
    static constexpr int64_t kWatchdogPeriod = 5000;  // milliseconds

    RtlSession(base::Manager* manager, const std::string& url);
    ~RtlSession() override;

    void OnTimer(int32_t timerId, base::Timer* timer, int error) override;
    bool Open() override;
    bool Close() override;
    bool SendMessage(const base::Message& message) override;
    bool SendStreamCommand(const base::StreamCommand& command) override;

    const std::string& url() const { return url_; }
    bool primary() const { return primary_; }

    // How often the watchdog looks at the source (milliseconds).
    int64_t watchdogPeriod = kWatchdogPeriod;
    const std::shared_ptr<RTMPSource>& source() const { return source_; }

private:
    bool StartSource(const base::StreamCommand& command);

    std::shared_ptr<RTMPSource> source_;
    std::string url_;
    base::Timer watchdog_;
    bool primary_;
};

}  // namespace protocol::cdn
