#include "veltra_tracker_ios/src/records/RecordRules.h"

#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace veltra {

namespace {
const std::string errorMark = "ERR:";
}

std::string newRecordId() { return replaceAll(newUuidString(), '-', ""); }

Action& appendStep(std::vector<Action>& acts, const std::string& name) {
    Action& step = acts.emplace_back();
    step.timestamp = currentTimeMs();
    step.action = name;
    return step;
}

Action& appendProgressStep(std::vector<Action>& acts, const std::string& name, int32_t prg) {
    Action& step = appendStep(acts, name);
    step.addProp("prg", std::to_string(prg));
    return step;
}

void appendExtensionStep(std::vector<Action>& acts, int32_t prg, const std::string& name, int32_t duration,
                         const PropMap& props) {
    Action& step = appendProgressStep(acts, "ext_" + name, prg);
    step.addProp("duration", std::to_string(duration));
    for (const auto& [key, value] : props) step.addProp(key, value);
}

void addFreeProp(PropMap& props, const std::string& name, const std::string& value) {
    addPropIfAbsent(props, freePropKey(name), value);
}

void addCodedProp(PropMap& props, int32_t code, const std::string& value) {
    addPropIfAbsent(props, ValueTables::PropName(code), value);
}

std::string freePropKey(const std::string& name) {
    return ValueTables::isReservedPropName(name) ? errorMark + name : name;
}

std::string freeAppName(const std::string& name) {
    bool listed = ValueTables::isListedAppName(name) || ValueTables::isListedUIName(name);
    return listed ? errorMark + name : name;
}

std::string reportedVersionText(const Version& version) {
    return version.hasRequiredFields() ? version.toString() : std::string();
}

}  // namespace veltra
