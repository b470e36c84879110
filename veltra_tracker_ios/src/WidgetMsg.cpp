#include "veltra_tracker_ios/src/WidgetMsg.h"

#include "veltra_tracker_ios/src/MsgFields.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"
#include "veltra_tracker_ios/src/records/Widget.h"

namespace veltra {

WidgetMsg::WidgetMsg(const Widget& record, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::Widget, ext, priority) {
    buildMessage(record);
}

WidgetMsg::WidgetMsg(const msg::WidgetRequest& request, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::Widget, request, ext, priority) {}

void WidgetMsg::buildMessage(const Widget& record) {
    msg::WidgetRequest& r = request_;
    r.set_current_time(uint64_t(record.timestamp));
    r.set_app_id(record.appId);
    r.set_widget_id(record.id);
    r.set_start_id(processStartId());
    r.set_hardware_type(processDeviceModel());
    MsgFields::addAppIdentity(r.mutable_props(), record.appVer, record.appRunId);
    MsgFields::addProperties(r.mutable_props(), record.props);
}

}  // namespace veltra
