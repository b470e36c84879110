#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace av {

// The process's audio session: category, activity, the hardware output
// volume and the output route. The device's events (an interruption, a
// volume key, headphones plugged in) are raised by tests through the
// raise... calls; listeners hear them on the main run loop.
class AudioSession {
public:
    static constexpr const char* kCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
    static constexpr const char* kCategoryAmbient = "AVAudioSessionCategoryAmbient";
    static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* kRouteSpeaker = "Speaker";
    static constexpr const char* kRouteHeadphone = "Headphone";
    // The output of a route to a wireless AirPlay receiver.
    static constexpr const char* kRouteAirPlay = "AirPlay";

    enum class Interruption { Began, Ended };
    using Token = uint64_t;

    static AudioSession& sharedInstance();

    // Readies the session for use, and adds the interruption listener when
    // one is given. Safe to call again (a route change does).
    void initialize(std::function<void(Interruption)> interruptionListener = nullptr);
    // How often initialize() was called.
    int initializations() const;

    std::string category() const;
    void setCategory(const std::string& category);
    bool isActive() const;
    void setActive(bool active);
    // 0..1.
    float outputVolume() const;
    // Sets the system volume, as the volume keys do; listeners hear it.
    void setOutputVolume(float volume);
    // The route's text ("Speaker", "Headphone"); empty when there is none.
    std::string currentRoute() const;
    // The outputs of the current route.
    std::vector<std::string> outputs() const;

    Token addInterruptionListener(std::function<void(Interruption)> listener);
    Token addVolumeListener(std::function<void(float)> listener);
    Token addRouteChangeListener(std::function<void(const std::string& route)> listener);
    void removeListener(Token token);

    void raiseInterruption(Interruption interruption);
    void raiseRouteChange(const std::string& route);

    // Back to the device's first state. The listeners stay: each belongs to
    // whoever added it (the kit's volume object adds its own once per
    // process), and only its owner takes it back.
    void resetForTesting();

private:
    AudioSession() = default;
    template <typename T>
    T read(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <typename T>
    void write(T& field, T value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }
    template <typename Listener>
    Token add(std::map<Token, Listener>& listeners, Listener listener);
    // Each listener present now hears the value on the main run loop.
    template <typename Listener, typename Value>
    void raise(const std::map<Token, Listener>& listeners, const Value& value);

    mutable std::mutex mutex_;
    std::string category_ = kCategorySoloAmbient;
    bool active_ = false;
    int initializations_ = 0;
    float volume_ = 0.5f;
    std::string route_ = kRouteSpeaker;
    std::map<Token, std::function<void(Interruption)>> interruptionListeners_;
    std::map<Token, std::function<void(float)>> volumeListeners_;
    std::map<Token, std::function<void(const std::string&)>> routeListeners_;
    Token nextToken_ = 1;
};

}  // namespace av
