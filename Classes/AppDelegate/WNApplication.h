#pragma once
#include "platform/ui/Application.h"

// The principal application class: announces every touch that begins
// (kUINotificationForTouchEvent) before the event reaches any view.
class WNApplication : public ui::Application {
public:
    void sendEvent(const ui::Event& event) override;
};
