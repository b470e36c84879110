#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The album browser of one album. For now it keeps the album id; the
// pictures come with the albums feature.
class WNAlbumDisplayerController : public ui::ViewController {
public:
    void setAlbumId(const std::string& albumId) { albumId_ = albumId; }
    const std::string& albumId() const { return albumId_; }

private:
    std::string albumId_;
};
