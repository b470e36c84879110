#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"

#include <string>

#include "platform/av/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

void interruptionListener(av::AudioSession::Interruption interruption) {
    av::AudioSession::sharedInstance().setActive(interruption == av::AudioSession::Interruption::Ended);
}

// Posts name with value as the notification's object and as "state".
template <typename Object, typename State>
void post(const char* name, Object value, State state) {
    foundation::Notification notification{name, nullptr, {{"state", std::move(state)}}, value};
    foundation::NotificationCenter::defaultCenter().post(notification);
}

void volumeListener(float volume) { post(QMMediaSessionVolume::kVolumeDidChangeNotification, volume, volume); }

// The new route may come with a new audio set-up: the session starts over
// (its interruption listener stays) before the route is read.
void routeChangeListener(const std::string&) {
    auto& session = av::AudioSession::sharedInstance();
    session.initialize();
    const std::string route = session.currentRoute();
    const bool notSpeaker = route != av::AudioSession::kRouteSpeaker;
    post(QMMediaSessionVolume::kRouteDidChangeNotification, notSpeaker, route);
}

}  // namespace

QMMediaSessionVolume& QMMediaSessionVolume::sharedVolume() {
    static QMMediaSessionVolume volume;
    return volume;
}

QMMediaSessionVolume::QMMediaSessionVolume() {
    auto& session = av::AudioSession::sharedInstance();
    session.initialize(interruptionListener);
    session.setCategory(av::AudioSession::kCategorySoloAmbient);
    session.addVolumeListener(volumeListener);
    session.addRouteChangeListener(routeChangeListener);
}

bool QMMediaSessionVolume::isMuted() { return av::AudioSession::sharedInstance().currentRoute().empty(); }

float QMMediaSessionVolume::volume() const { return av::AudioSession::sharedInstance().outputVolume(); }

void QMMediaSessionVolume::setVolume(float volume) { av::AudioSession::sharedInstance().setOutputVolume(volume); }

void QMMediaSessionVolume::setShouldMute(bool shouldMute) {
    av::AudioSession::sharedInstance().setCategory(shouldMute ? av::AudioSession::kCategorySoloAmbient
                                                              : av::AudioSession::kCategoryPlayback);
}
