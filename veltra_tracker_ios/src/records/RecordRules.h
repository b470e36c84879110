#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/records/Action.h"
#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

// Rules every tracker record follows.

// A new play or run id: a fresh UUID without its "-", 32 upper-case
// hexadecimal characters.
std::string newRecordId();

// Appends a step named name, stamped now, and returns it so the caller can
// add the step's properties.
Action& appendStep(std::vector<Action>& acts, const std::string& name);

// A step that carries the play position "prg" first.
Action& appendProgressStep(std::vector<Action>& acts, const std::string& name, int32_t prg);

// The caller's own step "ext_" + name with "prg", "duration" and then the
// given properties, none of which may replace the first two.
void appendExtensionStep(std::vector<Action>& acts, int32_t prg, const std::string& name, int32_t duration,
                         const PropMap& props);

// A property given by free name (see freePropKey) or by property-name code.
void addFreeProp(PropMap& props, const std::string& name, const std::string& value);
void addCodedProp(PropMap& props, int32_t code, const std::string& value);

// The key of a property given by free name: names reserved for codes are
// kept, but marked with "ERR:" in front.
std::string freePropKey(const std::string& name);

// The id of an application given by free name: names of the two application
// tables are marked with "ERR:" in front.
std::string freeAppName(const std::string& name);

// The version's text when it has its required fields, else the empty text.
std::string reportedVersionText(const Version& version);

}  // namespace veltra
