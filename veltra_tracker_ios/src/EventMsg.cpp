#include "veltra_tracker_ios/src/EventMsg.h"

#include "veltra_tracker_ios/src/MsgFields.h"
#include "veltra_tracker_ios/src/records/Event.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace veltra {

EventMsg::EventMsg(const Event& record, int32_t ext, int32_t priority) : RequestMsg(MsgKinds::Event, ext, priority) {
    buildMessage(record);
}

EventMsg::EventMsg(const msg::EventRequest& request, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::Event, request, ext, priority) {}

void EventMsg::buildMessage(const Event& record) {
    msg::EventRequest& r = request_;
    r.set_current_time(uint64_t(record.timestamp));
    r.set_app_id(record.appId);
    r.set_event_id(record.id);
    r.set_start_id(processStartId());
    r.set_hardware_type(processDeviceModel());
    if (!record.widgetId.empty()) r.set_widget_id(record.widgetId);
    if (!record.pushId.empty()) r.set_push_id(record.pushId);
    if (record.result != -1) r.set_result(ValueTables::EventResult(record.result));
    MsgFields::addAppIdentity(r.mutable_props(), record.appVer, record.appRunId);
    MsgFields::addProperties(r.mutable_props(), record.props);
}

}  // namespace veltra
