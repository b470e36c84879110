#include "Classes/AppDelegate/WNApplication.h"

#include "Classes/Helpers/WNNotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

void WNApplication::sendEvent(const ui::Event& event) {
    const auto& touches = event.allTouches();
    if (!touches.empty() && touches.front() && touches.front()->phase() == ui::TouchPhase::Began) {
        foundation::NotificationCenter::defaultCenter().post(kUINotificationForTouchEvent, nullptr, {{"data", &event}});
    }
    ui::Application::sendEvent(event);
}
