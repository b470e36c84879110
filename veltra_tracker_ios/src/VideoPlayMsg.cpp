#include "veltra_tracker_ios/src/VideoPlayMsg.h"

#include "veltra_tracker_ios/src/MsgFields.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"
#include "veltra_tracker_ios/src/records/VideoPlay.h"

namespace veltra {
VideoPlayMsg::VideoPlayMsg(VideoPlay& record, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::VideoPlay, ext, priority) {
    content_ = buildMessage(record);
}

VideoPlayMsg::VideoPlayMsg(const msg::PlayRequest& request, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::VideoPlay, request, ext, priority) {}

bool VideoPlayMsg::buildMessage(VideoPlay& record) {
    msg::PlayRequest& r = request_;
    auto* props = r.mutable_props();
    bool changed = false;
    changed |= MsgFields::takeText(record.videoId, [&](auto& v) { r.set_vid(v); });
    if (record.videoLength >= 0) {
        r.set_length(uint32_t(record.videoLength));
        record.videoLength = -1;
        changed = true;
    }
    changed |= MsgFields::takeCode(record.type, [&](int32_t c) { r.set_type(ValueTables::VideoType(c)); });
    changed |= MsgFields::takeText(record.bitStream, [&](auto& v) { r.set_stream(v); });
    changed |= MsgFields::takeText(record.url, [&](auto& v) { r.set_url(v); });
    changed |= MsgFields::takeText(record.from, [&](auto& v) { r.set_from(v); });
    changed |= MsgFields::takeText(record.playerVersion, [&](auto& v) { MsgFields::addProperty(props, "version", v); });
    changed |= MsgFields::takeText(record.station, [&](auto& v) { MsgFields::addProperty(props, "station", v); });
    changed |= MsgFields::takeText(record.liveId, [&](auto& v) { MsgFields::addProperty(props, "liveId", v); });
    changed |= MsgFields::takeCode(
        record.userType, [&](int32_t c) { MsgFields::addProperty(props, "userType", ValueTables::UserType(c)); });
    changed |= MsgFields::takeCode(record.networkModel, [&](int32_t c) {
        MsgFields::addProperty(props, "networkType", ValueTables::NetworkModel(c));
    });
    // The caller stays in the record and rides along with every report that
    // has content; alone it is no news.
    if (!record.caller.empty()) MsgFields::addProperty(props, "caller", record.caller);
    changed |= MsgFields::takeActions(record.acts, r.mutable_actions());
    changed |= MsgFields::takeProperties(record.props, props);
    if (!changed) return false;
    r.set_current_time(uint64_t(record.timestamp));
    r.set_play_id(record.id);
    r.set_app_id(record.appId);
    r.set_start_id(processStartId());
    r.set_hardware_type(processDeviceModel());
    if (!record.widgetId.empty()) r.set_widget_id(record.widgetId);
    MsgFields::addAppIdentity(props, record.appVer, record.appRunId);
    return true;
}

}  // namespace veltra
