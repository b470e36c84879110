#include "veltra_tracker_ios/src/AppMsg.h"

#include "veltra_tracker_ios/src/records/ProcessIdentity.h"
#include "veltra_tracker_ios/src/records/RecordRules.h"

namespace veltra {
namespace {

void addProperty(msg::AppRequest& request, const std::string& key, const std::string& value) {
    msg::CommonMsg::Property* property = request.add_props();
    property->set_key(key);
    property->set_value(value);
}

void addStep(msg::AppRequest& request, const Action& step) {
    msg::CommonMsg::Action* action = request.add_actions();
    action->set_current_time(static_cast<uint64_t>(step.timestamp));
    action->set_action_name(step.action);
    if (!step.des.empty())
        action->set_action_des(step.des);
    for (const auto& [key, value] : step.props) {
        msg::CommonMsg::Property* property = action->add_props();
        property->set_key(key);
        property->set_value(value);
    }
}

}  // namespace

AppMsg::AppMsg(App& record, int32_t ext, int32_t priority) : RequestMsg(MsgKinds::App, ext, priority) {
    bool changed = false;
    if (record.userHolder) {
        request_.set_user_id(record.userId);
        record.userHolder = false;
        changed = true;
    }
    if (record.storeHolder) {
        request_.set_app_store(record.appstore);
        record.storeHolder = false;
        changed = true;
    }
    if (!record.acts.empty()) {
        for (const Action& step : record.acts)
            addStep(request_, step);
        record.acts.clear();
        changed = true;
    }
    bool hadProps = !record.props.empty();
    for (const auto& [key, value] : record.props)
        addProperty(request_, key, value);
    record.props.clear();
    if (!changed && !hadProps)
        return;

    request_.set_current_time(static_cast<uint64_t>(record.timestamp));
    request_.set_app_id(record.id);
    request_.set_start_id(processStartId());
    request_.set_hardware_type(processDeviceModel());
    std::string version = reportedVersionText(record.version);
    if (!version.empty())
        addProperty(request_, "app_version", version);
    addProperty(request_, "app_run_id", record.runId);
    hasContent_ = true;
}

AppMsg::AppMsg(const msg::AppRequest& request, int32_t ext, int32_t priority)
    : RequestMsg(MsgKinds::App, request, ext, priority), hasContent_(true) {}

}  // namespace veltra
