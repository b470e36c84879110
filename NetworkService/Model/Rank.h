#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}
class Competition;

// One rank list of a competition, shown as a web page.
class Rank : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "Rank";
    static void describe(coredata::Model& model);

    int64_t toplistId() const { return integerValue("toplistId"); }
    std::string type() const { return stringValue("type"); }
    std::string h5Url() const { return stringValue("h5Url"); }
    std::shared_ptr<Competition> competitionInfo() const;
};
