#pragma once
#include <optional>
#include <string>

// One snapshot of the player for a tracker report. Missing values are nullopt.
struct QMMediaPlayerSDKEventDetails {
    std::optional<std::string> type;  // "video", "live" or "station"
    std::optional<std::string> video_id;
    std::optional<std::string> live_id;
    std::optional<std::string> station_id;
    std::optional<std::string> videoLength;   // whole seconds
    std::optional<std::string> stream;        // the quality name, "mp4_800"
    std::optional<std::string> network_type;  // "wifi", "3g" or "none"
    std::optional<std::string> progress;      // play position in seconds, "%f"
};
