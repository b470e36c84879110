#pragma once
#include <memory>
#include <optional>
#include <string>

class QMMediaPlayRequest;

// Reports the milestones of a play request to the analytics registry as
// "mediaplayer::" events, display names from the kit's event list resource.
class QMMediaPlayerAnalyticsEventReporter {
public:
    static void submitLoadToPlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request);
    static void submitLoadToVodPlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request);
    static void submitLoadToLivePlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request);
    static void submitLoadToStationPlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request);
    static void submitPlayFirstFrameEvent(const std::shared_ptr<QMMediaPlayRequest>& request);
    // Nothing without an error word; a missing code is sent as "".
    static void submitRequestUrlErrorEvent(const std::optional<std::string>& error,
                                           const std::optional<std::string>& code);
    // Sends the wait since recordCancelPlayEventStartTime; nothing when no
    // wait was recorded (or it was under a millisecond).
    static void submitCancelPlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request);
    static void submitBulletInputEvent(const std::shared_ptr<QMMediaPlayRequest>& request);
    static void recordCancelPlayEventStartTime();

    // The display name the event list gives the identifier; nullopt when
    // the list is missing or does not name it.
    static std::optional<std::string> eventNameWithIdentifier(const std::string& identifier);

    static constexpr const char* kEventListResource = "mediaplayer_analytics_events";
    static constexpr const char* kPlayBackTimeKey = "play_back_time";
};
