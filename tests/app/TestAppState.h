#pragma once
#include <memory>
#include <optional>

#include "Classes/AppState/WNAppState.h"

namespace ui {
class Window;
}

namespace apptest {

// The app state without the start-up behind it, for page tests. It answers
// as the application delegate does before launch (the network not watched,
// so not reachable; no window; both flags NO) until a test sets otherwise.
class TestAppState : public WNAppState {
public:
    bool isNetworkReachable() const override { return network.value_or(false); }
    bool isWatchingNetwork() const override { return network.has_value(); }
    const std::shared_ptr<ui::Window>& window() const override { return window_; }
    bool airPlayState() const override { return airPlay_; }
    void setAirPlayState(bool state) override { airPlay_ = state; }
    bool isAutoPlay() const override { return autoPlay_; }
    void setIsAutoPlay(bool autoPlay) override { autoPlay_ = autoPlay; }

    // Whether the watched network is reachable; nullopt while not watched.
    std::optional<bool> network;
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

private:
    std::shared_ptr<ui::Window> window_;
    bool airPlay_ = false;
    bool autoPlay_ = false;
};

}  // namespace apptest
