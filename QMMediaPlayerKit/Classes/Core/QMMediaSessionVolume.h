#pragma once
#include <mutex>

// The kit's hold on the audio session: the category, the system volume, and
// the session's volume and route events turned into two notifications.
// Made once per process; its listeners stay for the process's life.
class QMMediaSessionVolume {
public:
    // Notifications carry no sender; their object is a value
    // (Notification::objectAs).
    // Object: the new volume, a float 0..1; user info {"state": the same float}.
    static constexpr const char* kVolumeDidChangeNotification = "kMediaAudioSessionVolumeDidChangeNotification";
    // Object: bool, false for the speaker route; user info {"state": the route text}.
    static constexpr const char* kRouteDidChangeNotification = "kMediaAudioSessionRouteDidChangeNotification";

    static QMMediaSessionVolume& sharedVolume();
    // True when the current route has no text.
    static bool isMuted();

    float volume() const;
    void setVolume(float volume);
    // True: solo ambient (muted by the silent switch); false: media playback.
    void setShouldMute(bool shouldMute);

private:
    QMMediaSessionVolume();
};
