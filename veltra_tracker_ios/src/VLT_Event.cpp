#include "veltra_tracker_ios/src/VLT_Event.h"

#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/records/RecordRules.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace tables = veltra::ValueTables;

VLT_Event::VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId, Text eventName) {
    mevt_.timestamp = veltra::currentTimeMs();
    mevt_.appId = appId;
    mevt_.appRunId = runId;
    mevt_.appVer = appVersion.value();
    mevt_.widgetId = widgetId;
    mevt_.id = eventName;
}

VLT_Event::VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, int32_t eventCode)
    : VLT_Event(appId, runId, appVersion, "", tables::EventName(eventCode)) {}

VLT_Event::VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, Text eventName)
    : VLT_Event(appId, runId, appVersion, "", eventName) {}

VLT_Event::VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId, int32_t eventCode)
    : VLT_Event(appId, runId, appVersion, widgetId, tables::EventName(eventCode)) {}

std::string VLT_Event::getAppVersion() const { return veltra::reportedVersionText(mevt_.appVer); }

void VLT_Event::setOperationMethod(int32_t code) {
    veltra::addPropIfAbsent(mevt_.props, "op", tables::OperationMethod(code));
}

void VLT_Event::addPropwithStr(Text name, Text value) { veltra::addFreeProp(mevt_.props, name, value); }

void VLT_Event::addPropwitEnum(int32_t code, Text value) { veltra::addCodedProp(mevt_.props, code, value); }
