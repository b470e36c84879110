#include "veltra_tracker_ios/src/MsgFields.h"

namespace veltra::MsgFields {

void addProperty(Properties* props, const std::string& key, const std::string& value) {
    msg::CommonMsg_Property* property = props->Add();
    property->set_key(key);
    property->set_value(value);
}

void addProperties(Properties* props, const PropMap& values) {
    for (const auto& [key, value] : values) addProperty(props, key, value);
}

void addActions(Actions* actions, const std::vector<Action>& steps) {
    for (const Action& step : steps) {
        msg::CommonMsg_Action* action = actions->Add();
        action->set_current_time(uint64_t(step.timestamp));
        action->set_action_name(step.action);
        if (!step.des.empty()) action->set_action_des(step.des);
        addProperties(action->mutable_props(), step.props);
    }
}

void addAppIdentity(Properties* props, const Version& appVersion, const std::string& appRunId) {
    std::string versionText = appVersion.hasRequiredFields() ? appVersion.toString() : "";
    if (!versionText.empty()) addProperty(props, "app_version", versionText);
    addProperty(props, "app_run_id", appRunId);
}

void fillVersion(msg::CommonMsg_Version* target, const Version& version) {
    if (!version.version.empty()) {
        target->set_version(version.version);
        return;
    }
    target->set_major(uint32_t(version.major));
    target->set_minor(uint32_t(version.minor));
    target->set_patch(uint32_t(version.patch));
    if (!version.build.empty()) target->set_build(version.build);
}

bool takeText(std::string& field, const std::function<void(const std::string&)>& put) {
    if (field.empty()) return false;
    put(field);
    field.clear();
    return true;
}

bool takeCode(int32_t& code, const std::function<void(int32_t)>& put) {
    if (code == 0) return false;
    put(code);
    code = 0;
    return true;
}

bool takeActions(std::vector<Action>& steps, Actions* actions) {
    if (steps.empty()) return false;
    addActions(actions, steps);
    steps.clear();
    return true;
}

bool takeProperties(PropMap& values, Properties* props) {
    if (values.empty()) return false;
    addProperties(props, values);
    values.clear();
    return true;
}

}  // namespace veltra::MsgFields
