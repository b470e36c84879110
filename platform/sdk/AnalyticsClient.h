#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"

namespace sdk {

// In-process stand-in for the outside analytics service's client library:
// it accepts the same calls, keeps what it was given and sends nothing.
// Events are accepted only once a session has been started, as the real
// client drops them before that.
class AnalyticsClient {
public:
    using Parameters = std::optional<foundation::PropertyList::Dictionary>;

    struct TrackedEvent {
        std::string identifier;
        std::string label;
        Parameters parameters;  // absent when the event had none
    };

    static AnalyticsClient& shared();

    void setCrashReportEnabled(bool enabled);
    void setSignalReportEnabled(bool enabled);
    void setLogEnabled(bool enabled);
    // No channel identifier leaves the session without one.
    void startWithAppKey(const std::string& appKey, std::optional<std::string> channelId);
    void trackEvent(const std::string& identifier, const std::string& label, const Parameters& parameters);
    void beginPage(const std::string& name);
    void endPage(const std::string& name);

    // What the client holds (for tests and the diagnostics).
    bool isSessionStarted() const;
    bool hasAppKey(const std::string& appKey) const;
    std::optional<std::string> channelId() const;
    bool crashReportEnabled() const;
    bool logEnabled() const;
    std::vector<TrackedEvent> trackedEvents() const;
    std::vector<std::string> pageTransitions() const;
    void resetForTesting();

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    std::string appKey_;
    std::optional<std::string> channelId_;
    bool crashReports_ = false;
    bool signalReports_ = false;
    bool log_ = false;
    std::vector<TrackedEvent> events_;
    std::vector<std::string> pages_;
};

}  // namespace sdk
