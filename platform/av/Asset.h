#pragma once
#include <string>

#include "platform/av/MediaTime.h"

namespace av {

// The media behind an item's URL as a whole, as the demuxer reads it from
// the container. An item makes its asset when it is made and fills it in
// once it has opened the URL; read on the main run loop.
class Asset {
public:
    explicit Asset(std::string url) : url_(std::move(url)) {}

    const std::string& url() const { return url_; }
    // The container's duration: invalid until the URL is open, indefinite
    // for a stream without end.
    MediaTime duration() const { return duration_; }

private:
    friend class PlayerItem;
    std::string url_;
    MediaTime duration_ = MediaTime::invalid();
};

}  // namespace av
