#pragma once
#include <cstdint>
#include <string>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}

// One picture of a photo album (a News row), in the album's order: the
// service's image id, the full-size address, its name and caption.
class AlbumInfo : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "AlbumInfo";

    static void describe(coredata::Model& model);

    int64_t imageId() const { return integerValue("imageId"); }
    bool hasImageId() const { return !isNil("imageId"); }
    std::string image() const { return stringValue("image"); }
    std::string name() const { return stringValue("name"); }
    std::string desc() const { return stringValue("desc"); }
    // As delivered; the album's order is the order of its images, not this.
    int64_t order() const { return integerValue("order"); }
};
