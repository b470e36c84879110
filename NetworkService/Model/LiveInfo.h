#pragma once
#include <string>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}

// One live stream of a match; the first of a match's streams is the one its
// page plays live.
class LiveInfo : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "LiveInfo";

    static void describe(coredata::Model& model);

    std::string liveId() const { return stringValue("liveId"); }
    int64_t liveStatus() const { return integerValue("liveStatus"); }
    std::string name() const { return stringValue("name"); }
};
