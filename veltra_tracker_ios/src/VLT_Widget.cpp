#include "veltra_tracker_ios/src/VLT_Widget.h"

#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/VLT_Event.h"
#include "veltra_tracker_ios/src/VLT_MusicPlay.h"
#include "veltra_tracker_ios/src/VLT_VideoPlay.h"
#include "veltra_tracker_ios/src/records/RecordRules.h"

VLT_Widget::VLT_Widget(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId) {
    mwdt_.timestamp = veltra::currentTimeMs();
    mwdt_.id = widgetId;
    mwdt_.appId = appId;
    mwdt_.appVer = appVersion.value();
    mwdt_.appRunId = runId;
}

std::string VLT_Widget::getAppVersion() const { return veltra::reportedVersionText(mwdt_.appVer); }

void VLT_Widget::addPropwithStr(Text name, Text value) { veltra::addFreeProp(mwdt_.props, name, value); }

void VLT_Widget::addPropwitEnum(int32_t code, Text value) { veltra::addCodedProp(mwdt_.props, code, value); }

VLT_Ver VLT_Widget::versionCopy() const { return VLT_Ver(std::make_shared<veltra::Version>(mwdt_.appVer)); }

std::shared_ptr<VLT_Event> VLT_Widget::createEventwithEnum(int32_t eventCode) const {
    return std::make_shared<VLT_Event>(mwdt_.appId, mwdt_.appRunId, versionCopy(), mwdt_.id, eventCode);
}

std::shared_ptr<VLT_Event> VLT_Widget::createEventwitStr(Text eventName) const {
    return std::make_shared<VLT_Event>(mwdt_.appId, mwdt_.appRunId, versionCopy(), mwdt_.id, eventName);
}

std::shared_ptr<VLT_VideoPlay> VLT_Widget::createVideoPlay() const {
    return std::make_shared<VLT_VideoPlay>(mwdt_.appId, mwdt_.appRunId, versionCopy(), mwdt_.id);
}

std::shared_ptr<VLT_MusicPlay> VLT_Widget::createMusicPlay() const {
    return std::make_shared<VLT_MusicPlay>(mwdt_.appId, mwdt_.appRunId, versionCopy(), mwdt_.id);
}
