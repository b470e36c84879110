#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}

// One video of a topic, keyed by videoId.
class Video : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "Video";

    static void describe(coredata::Model& model);

    int64_t videoId() const { return integerValue("videoId"); }
    bool hasVideoId() const { return !isNil("videoId"); }
    // The id as play requests and events carry it ("" without one).
    std::string videoIdText() const { return stringValue("videoId"); }
    std::string name() const { return stringValue("name"); }
    // Seconds.
    double duration() const { return doubleValue("duration"); }
    // Thumbnail addresses by size ("400*300" → URL); null when none.
    nlohmann::json imageUrl() const;
    // The thumbnail: "400*300", else "400*225", else "960*540", else "".
    std::string thumbnailUrl() const;
};
