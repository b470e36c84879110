#include "analytics/WNAnalyticsService.h"

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"

void WNAnalyticsService::appSettingPushTurnOn() {
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier("app.setting_push_turnon"));
}

void WNAnalyticsService::appSettingPushTurnDown() {
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier("app.setting_push_turndown"));
}
