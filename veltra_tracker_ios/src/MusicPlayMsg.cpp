#include "veltra_tracker_ios/src/MusicPlayMsg.h"

#include "veltra_tracker_ios/src/MsgFields.h"
#include "veltra_tracker_ios/src/records/MusicPlay.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace veltra {

MusicPlayMsg::MusicPlayMsg(MusicPlay& record, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::MusicPlay, ext, priority) {
    content_ = buildMessage(record);
}

MusicPlayMsg::MusicPlayMsg(const msg::MusicPlayRequest& request, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::MusicPlay, request, ext, priority) {}

bool MusicPlayMsg::buildMessage(MusicPlay& record) {
    msg::MusicPlayRequest& r = request_;
    bool changed = false;
    // The song id goes once per play and stays in the record.
    if (!record.songId.empty() && !record.songIdReported) {
        r.set_song_id(record.songId);
        record.songIdReported = true;
        changed = true;
    }
    changed |= MsgFields::takeText(record.albumId, [&](auto& v) { r.set_album_id(v); });
    // Unlike a video's, a length of 0 is not news.
    if (record.musicLength > 0) {
        r.set_length(uint32_t(record.musicLength));
        record.musicLength = -1;
        changed = true;
    }
    changed |= MsgFields::takeText(record.bitStream, [&](auto& v) { r.set_bit_stream(v); });
    changed |= MsgFields::takeText(record.from, [&](auto& v) { r.set_from(v); });
    changed |= MsgFields::takeText(record.station, [&](auto& v) { r.set_station_id(v); });
    changed |= MsgFields::takeCode(record.nwModel, [&](int32_t c) { r.set_network(ValueTables::NetworkModel(c)); });
    changed |= MsgFields::takeText(record.preMusicId, [&](auto& v) { r.set_pre_play_id(v); });
    changed |= MsgFields::takeActions(record.acts, r.mutable_actions());
    changed |= MsgFields::takeProperties(record.props, r.mutable_props());
    if (!changed) return false;
    r.set_current_time(uint64_t(record.timestamp));
    r.set_play_id(record.id);
    r.set_start_id(processStartId());
    r.set_hardware_type(processDeviceModel());
    r.set_app_id(record.appId);
    if (!record.widgetId.empty()) r.set_widget_id(record.widgetId);
    MsgFields::addAppIdentity(r.mutable_props(), record.appVer, record.appRunId);
    return true;
}

}  // namespace veltra
