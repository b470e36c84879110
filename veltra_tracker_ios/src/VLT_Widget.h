#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/VLT_Ver.h"
#include "veltra_tracker_ios/src/records/Widget.h"

class VLT_Event;
class VLT_MusicPlay;
class VLT_VideoPlay;

// One widget of an application: its properties, and a factory of events and
// plays that carry its id and the application's ids and version.
class VLT_Widget {
public:
    using Dictionary = std::map<std::string, std::string>;
    using Text = veltra::TextArg;

    VLT_Widget(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId);

    veltra::Widget* mpwdt() { return &mwdt_; }

    std::string getId() const { return mwdt_.id; }
    std::string getAppId() const { return mwdt_.appId; }
    std::string getAppRunId() const { return mwdt_.appRunId; }
    std::string getAppVersion() const;
    int64_t getTimestamp() const { return mwdt_.timestamp; }
    void addPropwithStr(Text name, Text value);
    void addPropwitEnum(int32_t code, Text value);
    Dictionary getProps() const { return mwdt_.props; }

    std::shared_ptr<VLT_Event> createEventwithEnum(int32_t eventCode) const;
    std::shared_ptr<VLT_Event> createEventwitStr(Text eventName) const;
    std::shared_ptr<VLT_VideoPlay> createVideoPlay() const;
    std::shared_ptr<VLT_MusicPlay> createMusicPlay() const;

private:
    // A version of its own for each new record, carrying every part of the
    // application's version, its free text included.
    VLT_Ver versionCopy() const;

    veltra::Widget mwdt_;
};
