#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"

#include <string>

#include "platform/av/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

void interruptionListener(av::AudioSession::Interruption interruption) {
    av::AudioSession::sharedInstance().setActive(interruption == av::AudioSession::Interruption::Ended);
}

void volumeListener(float volume) {
    foundation::NotificationCenter::defaultCenter().post(QMMediaSessionVolume::kVolumeDidChangeNotification, nullptr,
                                                         {{"object", volume}, {"state", volume}});
}

void routeChangeListener(const std::string& route) {
    const bool notSpeaker = route != av::AudioSession::kRouteSpeaker;
    foundation::NotificationCenter::defaultCenter().post(QMMediaSessionVolume::kRouteDidChangeNotification, nullptr,
                                                         {{"object", notSpeaker}, {"state", route}});
}

}  // namespace

QMMediaSessionVolume& QMMediaSessionVolume::sharedVolume() {
    static QMMediaSessionVolume volume;
    return volume;
}

QMMediaSessionVolume::QMMediaSessionVolume() {
    auto& session = av::AudioSession::sharedInstance();
    session.addInterruptionListener(interruptionListener);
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
