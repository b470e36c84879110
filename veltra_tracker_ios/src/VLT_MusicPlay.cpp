#include "veltra_tracker_ios/src/VLT_MusicPlay.h"

#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/records/RecordRules.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace tables = veltra::ValueTables;
using std::to_string;

VLT_MusicPlay::VLT_MusicPlay(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId) {
    mmp_.timestamp = veltra::currentTimeMs();
    mmp_.id = veltra::newRecordId();
    mmp_.appId = appId;
    mmp_.appRunId = runId;
    mmp_.widgetId = widgetId;
    mmp_.appVer = appVersion.value();
}

std::string VLT_MusicPlay::getAppVersion() const { return veltra::reportedVersionText(mmp_.appVer); }

void VLT_MusicPlay::setPlayMode(int32_t code) {
    veltra::addPropIfAbsent(mmp_.props, "playMode", tables::PlayMode(code));
}

void VLT_MusicPlay::addPropwithStr(Text name, Text value) { veltra::addFreeProp(mmp_.props, name, value); }

void VLT_MusicPlay::addPropwitEnum(int32_t code, Text value) { veltra::addCodedProp(mmp_.props, code, value); }

veltra::Action& VLT_MusicPlay::step(const std::string& name) { return veltra::appendStep(mmp_.acts, name); }

veltra::Action& VLT_MusicPlay::progressStep(const std::string& name, int32_t prg) {
    return veltra::appendProgressStep(mmp_.acts, name, prg);
}

void VLT_MusicPlay::switchNetworkModel(int32_t code) {
    step("switch_network_model").addProp("networkModel", tables::NetworkModel(code));
}

void VLT_MusicPlay::switchPlayMode(int32_t code) {
    step("swtich_play_mode").addProp("playMode", tables::PlayMode(code));
}

void VLT_MusicPlay::moveTo(int32_t from, int32_t to) {
    veltra::Action& action = step("move_to");
    action.addProp("from", to_string(from));
    action.addProp("to", to_string(to));
}

void VLT_MusicPlay::beginBuffer(int32_t prg, int32_t cause) {
    progressStep("begin_buffer", prg).addProp("cause", tables::BufferCause(cause));
}

void VLT_MusicPlay::addAction(int32_t prg, Text name, int32_t duration) { addAction(prg, name, duration, {}); }

void VLT_MusicPlay::addAction(int32_t prg, Text name, int32_t duration, const Dictionary& props) {
    veltra::appendExtensionStep(mmp_.acts, prg, name, duration, props);
}
