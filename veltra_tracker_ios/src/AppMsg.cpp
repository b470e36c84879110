#include "veltra_tracker_ios/src/AppMsg.h"

#include <functional>

#include "veltra_tracker_ios/src/MsgFields.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"

namespace veltra {
namespace {

// Hands a holder's value to put when the holder is set, and clears it.
bool takeHeld(bool& holder, const std::function<void()>& put) {
    if (!holder) return false;
    put();
    holder = false;
    return true;
}

}  // namespace

AppMsg::AppMsg(App& record, int32_t ext, int32_t priority) : RequestMsg(MsgKinds::App, ext, priority) {
    bool changed = takeHeld(record.userHolder, [&] { request_.set_user_id(record.userId); });
    changed |= takeHeld(record.storeHolder, [&] { request_.set_app_store(record.appstore); });
    changed |= MsgFields::takeActions(record.acts, request_.mutable_actions());
    // Properties alone are worth a report too.
    bool hadProps = MsgFields::takeProperties(record.props, request_.mutable_props());
    if (!changed && !hadProps) return;

    request_.set_current_time(static_cast<uint64_t>(record.timestamp));
    request_.set_app_id(record.id);
    request_.set_start_id(processStartId());
    request_.set_hardware_type(processDeviceModel());
    MsgFields::addAppIdentity(request_.mutable_props(), record.version, record.runId);
    hasContent_ = true;
}

AppMsg::AppMsg(const msg::AppRequest& request, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::App, request, ext, priority), hasContent_(true) {}

}  // namespace veltra
