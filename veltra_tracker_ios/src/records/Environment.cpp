#include "veltra_tracker_ios/src/records/Environment.h"

#include "veltra_tracker_ios/src/records/ValueTables.h"

namespace veltra {

std::string OS::typeText() const { return ValueTables::OsType(type); }

std::string Network::typeText() const {
    switch (type) {
        case 1: return "WIFI";
        case 0: return "MOBILE";
        default: return "UNKNOWN";
    }
}

}  // namespace veltra
