#pragma once

// The application's event catalogue: each operation submits one event.
class WNAnalyticsService {
public:
    static void appSettingPushTurnOn();
    static void appSettingPushTurnDown();
};
