/*
 * Holds the process-wide audio state (category, active flag, volume, route) and three sets of
 * listeners, all guarded by mutex_. A change of volume or route is stored first and then raised;
 * raise copies the listeners under the lock and hands each call to the main run loop, so no
 * listener runs while the lock is held.
 */
#include "platform/av/AudioSession.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace av {

// One counter serves all three maps, so a token is found in at most one of them and removeListener
// can try each.
template <typename Listener>
AudioSession::Token AudioSession::add(std::map<Token, Listener>& listeners, Listener listener) {
    std::lock_guard lock(mutex_);
    listeners[nextToken_] = std::move(listener);
    return nextToken_++;
}

template <typename Listener, typename Value>
void AudioSession::raise(const std::map<Token, Listener>& listeners, const Value& value) {
    std::map<Token, Listener> present;
    {
        std::lock_guard lock(mutex_);
        present = listeners;
    }
    // Each posted call owns its listener and value. A listener removed after the copy was taken
    // can therefore still be called once for this event.
    for (const auto& entry : present) {
        foundation::dispatchMain([listener = entry.second, value] { listener(value); });
    }
}

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

void AudioSession::initialize(std::function<void(Interruption)> interruptionListener) {
    {
        // The lock ends before addInterruptionListener, which takes mutex_ again through add.
        std::lock_guard lock(mutex_);
        ++initializations_;
    }
    if (interruptionListener) addInterruptionListener(std::move(interruptionListener));
}

int AudioSession::initializations() const { return read(initializations_); }

std::string AudioSession::category() const { return read(category_); }
void AudioSession::setCategory(const std::string& category) { write(category_, category); }
bool AudioSession::isActive() const { return read(active_); }
void AudioSession::setActive(bool active) { write(active_, active); }
float AudioSession::outputVolume() const { return read(volume_); }
std::string AudioSession::currentRoute() const { return read(route_); }

// The clamped value is both stored and raised: 1.4 becomes 1.0. Listeners are told even when the
// volume did not change.
void AudioSession::setOutputVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    write(volume_, volume);
    raise(volumeListeners_, volume);
}

// The route is read once into a copy, so the test and the result agree even if it changes
// meanwhile.
std::vector<std::string> AudioSession::outputs() const {
    const std::string route = currentRoute();
    if (route.empty()) return {};
    return {route};
}

AudioSession::Token AudioSession::addInterruptionListener(std::function<void(Interruption)> listener) {
    return add(interruptionListeners_, std::move(listener));
}

AudioSession::Token AudioSession::addVolumeListener(std::function<void(float)> listener) {
    return add(volumeListeners_, std::move(listener));
}

AudioSession::Token AudioSession::addRouteChangeListener(std::function<void(const std::string&)> listener) {
    return add(routeListeners_, std::move(listener));
}

void AudioSession::removeListener(Token token) {
    std::lock_guard lock(mutex_);
    interruptionListeners_.erase(token);
    volumeListeners_.erase(token);
    routeListeners_.erase(token);
}

void AudioSession::raiseInterruption(Interruption interruption) { raise(interruptionListeners_, interruption); }

void AudioSession::raiseRouteChange(const std::string& route) {
    // Stored before raising, so a listener that asks currentRoute() does not get the previous
    // route.
    write(route_, route);
    raise(routeListeners_, route);
}

// Listeners and the token counter are kept, so tokens handed out earlier stay valid and unique.
void AudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    category_ = kCategorySoloAmbient;
    active_ = false;
    initializations_ = 0;
    volume_ = 0.5f;
    route_ = kRouteSpeaker;
}

}  // namespace av
