#include "veltra_tracker_ios/src/VLT_VideoPlay.h"

#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/records/RecordRules.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace tables = veltra::ValueTables;
using std::to_string;

VLT_VideoPlay::VLT_VideoPlay(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId) {
    mvp_.timestamp = veltra::currentTimeMs();
    mvp_.id = veltra::newRecordId();
    mvp_.appId = appId;
    mvp_.appRunId = runId;
    mvp_.widgetId = widgetId;
    mvp_.appVer = appVersion.value();
}

std::string VLT_VideoPlay::getType() const { return tables::VideoType(mvp_.type); }
std::string VLT_VideoPlay::getUserType() const { return tables::UserType(mvp_.userType); }
std::string VLT_VideoPlay::getNetworkModel() const { return tables::NetworkModel(mvp_.networkModel); }
std::string VLT_VideoPlay::getAppVersion() const { return veltra::reportedVersionText(mvp_.appVer); }

void VLT_VideoPlay::setBitStreamwithType(int32_t code) { mvp_.bitStream = tables::BitStream(code); }

void VLT_VideoPlay::addPropwithStr(Text name, Text value) { veltra::addFreeProp(mvp_.props, name, value); }

void VLT_VideoPlay::addPropwithEnum(int32_t code, Text value) { veltra::addCodedProp(mvp_.props, code, value); }

veltra::Action& VLT_VideoPlay::step(const std::string& name) { return veltra::appendStep(mvp_.acts, name); }

veltra::Action& VLT_VideoPlay::progressStep(const std::string& name, int32_t prg) {
    return veltra::appendProgressStep(mvp_.acts, name, prg);
}

void VLT_VideoPlay::startPlay(int32_t startType) {
    step("start_play").addProp("startType", tables::StartType(startType));
}

void VLT_VideoPlay::switchBitStreamwithType(int32_t code) {
    step("switch_bitStream").addProp("bitStream", tables::BitStream(code));
}

void VLT_VideoPlay::switchBitStreamwithStr(Text name) { step("switch_bitStream").addProp("bitStream", name); }

void VLT_VideoPlay::switchStation(Text stationId) { step("switch_station").addProp("stationId", stationId); }

void VLT_VideoPlay::switchNetworkModel(int32_t code) {
    veltra::Action& action = step("switch_network_model");
    if (code != 0) action.addProp("networkModel", tables::NetworkModel(code));
}

void VLT_VideoPlay::sendHeartbeat(int32_t prg, int32_t interval) {
    veltra::Action& action = progressStep("heartbeat", prg);
    action.addProp("interval", to_string(interval));
    action.addProp("heartCount", to_string(++mvp_.heartCount));
}

void VLT_VideoPlay::moveTo(int32_t from, int32_t to, int32_t operation) {
    veltra::Action& action = step("move_to");
    action.addProp("from", to_string(from));
    action.addProp("to", to_string(to));
    if (operation != 0) action.addProp("op", tables::OperationMethod(operation));
}

void VLT_VideoPlay::beginBuffer(int32_t prg, int32_t cause) {
    veltra::Action& action = progressStep("beginBuffer", prg);
    if (cause != 0) action.addProp("cause", tables::BufferCause(cause));
}

void VLT_VideoPlay::failed(int32_t prg, const std::optional<std::string>& cause, const std::string& errMsg) {
    veltra::Action& action = progressStep("failed", prg);
    if (cause) action.addProp("cause", *cause);
    if (!errMsg.empty()) action.addProp("errMsg", errMsg);
}

void VLT_VideoPlay::failedwithCause(int32_t prg, int32_t cause) { failedwithCauseErr(prg, cause, ""); }

void VLT_VideoPlay::failedwithStr(int32_t prg, Text cause) { failedwithStrErr(prg, cause, ""); }

// A coded cause of 0 means none; any other code adds its text, even the
// empty text of a code outside the table.
void VLT_VideoPlay::failedwithCauseErr(int32_t prg, int32_t cause, Text errMsg) {
    failed(prg, cause != 0 ? std::optional(tables::FailCause(cause)) : std::nullopt, errMsg);
}

void VLT_VideoPlay::failedwithStrErr(int32_t prg, Text cause, Text errMsg) {
    failed(prg, cause.str().empty() ? std::nullopt : std::optional(cause.str()), errMsg);
}

void VLT_VideoPlay::addAction(int32_t prg, Text name, int32_t duration) { addAction(prg, name, duration, {}); }

void VLT_VideoPlay::addAction(int32_t prg, Text name, int32_t duration, const Dictionary& props) {
    veltra::appendExtensionStep(mvp_.acts, prg, name, duration, props);
}
