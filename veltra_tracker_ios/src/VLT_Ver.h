#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/records/Version.h"

// A version as the player kit sees it. It designates either a version of its
// own or one inside another record (an application's), in which case setting
// it changes that record; the designation keeps its owner alive.
class VLT_Ver {
public:
    VLT_Ver();
    explicit VLT_Ver(std::shared_ptr<veltra::Version> designated);

    void setVersion(int32_t major, int32_t minor, int32_t patch);
    void setVersion(int32_t major, int32_t minor, int32_t patch, veltra::TextArg build);
    // A version known only as free text.
    void setVersion(veltra::TextArg text);

    // Empty without a designated version.
    std::string toString() const;
    bool hasRequiredFields() const;

    // A copy of the designated version (an unset one when there is none).
    veltra::Version value() const;

    veltra::Version* mpver() const { return mpver_.get(); }
    void setMpver(std::shared_ptr<veltra::Version> designated) { mpver_ = std::move(designated); }

private:
    std::shared_ptr<veltra::Version> mpver_;
};
