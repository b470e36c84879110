#pragma once
#include "platform/ui/ViewController.h"

// Root page of the albums tab; its album lists come with the albums feature.
class WNAlbumViewController : public ui::ViewController {
public:
    WNAlbumViewController();
};
