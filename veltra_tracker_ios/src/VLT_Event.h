#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/VLT_Ver.h"
#include "veltra_tracker_ios/src/records/Event.h"

// One event of an application, named by the event table's code or freely,
// optionally inside a widget. Reported once; reporting leaves it unchanged.
class VLT_Event {
public:
    using Dictionary = std::map<std::string, std::string>;
    using Text = veltra::TextArg;

    VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, int32_t eventCode);
    VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, Text eventName);
    VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId, int32_t eventCode);
    VLT_Event(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId, Text eventName);

    veltra::Event* mpevt() { return &mevt_; }

    int64_t getTimestamp() const { return mevt_.timestamp; }
    std::string getId() const { return mevt_.id; }
    std::string getAppId() const { return mevt_.appId; }
    std::string getAppRunId() const { return mevt_.appRunId; }
    std::string getWidgetId() const { return mevt_.widgetId; }
    std::string getAppVersion() const;
    void setPushId(Text id) { mevt_.pushId = id; }
    std::string getPushId() const { return mevt_.pushId; }
    void setResult(int32_t code) { mevt_.result = code; }
    int32_t getResult() const { return mevt_.result; }
    // Property "op", added even when the code has no text.
    void setOperationMethod(int32_t code);
    void addPropwithStr(Text name, Text value);
    void addPropwitEnum(int32_t code, Text value);
    Dictionary getProps() const { return mevt_.props; }

private:
    veltra::Event mevt_;
};
