#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CommonMsg.pb.h"
#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

// How the message classes turn record values into the shared message parts.
namespace veltra::MsgFields {

using Properties = google::protobuf::RepeatedPtrField<msg::CommonMsg_Property>;
using Actions = google::protobuf::RepeatedPtrField<msg::CommonMsg_Action>;

void addProperty(Properties* props, const std::string& key, const std::string& value);
// In ascending key order.
void addProperties(Properties* props, const PropMap& values);
// In list order; the description only when not empty.
void addActions(Actions* actions, const std::vector<Action>& steps);
// "app_version" when the version is valid and has a text form, then
// "app_run_id" (also when empty).
void addAppIdentity(Properties* props, const Version& appVersion, const std::string& appRunId);
// A version with a text carries the text alone; otherwise its numbers and
// a non-empty build.
void fillVersion(msg::CommonMsg_Version* target, const Version& version);

// Hands a set text of a play record to put and empties it; false when the
// text was empty. takeCode does the same for a code, 0 meaning not set.
bool takeText(std::string& field, const std::function<void(const std::string&)>& put);
bool takeCode(int32_t& code, const std::function<void(int32_t)>& put);
// Move pending steps or properties of a play record into the message.
bool takeActions(std::vector<Action>& steps, Actions* actions);
bool takeProperties(PropMap& values, Properties* props);

}  // namespace veltra::MsgFields
