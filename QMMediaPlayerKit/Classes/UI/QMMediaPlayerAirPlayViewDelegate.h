#pragma once

class QMMediaPlayerAirPlayView;

// Told whether AirPlay devices are in reach, each time the system's route
// button shows or hides.
class QMMediaPlayerAirPlayViewDelegate {
public:
    virtual ~QMMediaPlayerAirPlayViewDelegate() = default;
    virtual void didBrowserAvailableAirplayDevices(bool available) {}
};
