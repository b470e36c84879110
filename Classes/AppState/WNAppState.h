#pragma once
#include <memory>

namespace ui {
class Window;
}

// The few app-wide questions pages ask: whether the network can be reached,
// the window waiting views fall back on, whether the picture goes to AirPlay
// and whether the first-play cover was shown yet in this run. Pages ask through
// this interface so that none of them depends on the start-up code; the
// application delegate answers. It is installed at start-up, before any page
// or the URL cache's loading threads ask, and removed only at the end.
class WNAppState {
public:
    virtual ~WNAppState() = default;

    // The process's app state; nullptr before start-up and in tests without one.
    static std::shared_ptr<WNAppState> shared();
    static void setShared(std::shared_ptr<WNAppState> state);

    // False until start-up watches the network, then the watcher's answer.
    virtual bool isNetworkReachable() const = 0;
    // Whether start-up watches the network yet.
    virtual bool isWatchingNetwork() const = 0;
    virtual const std::shared_ptr<ui::Window>& window() const = 0;
    virtual bool airPlayState() const = 0;
    virtual void setAirPlayState(bool state) = 0;
    // NO when the process starts; the first match page's player sets it.
    virtual bool isAutoPlay() const = 0;
    virtual void setIsAutoPlay(bool autoPlay) = 0;
};
