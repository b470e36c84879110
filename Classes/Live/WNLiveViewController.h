#pragma once
#include "platform/ui/ViewController.h"

// Root page of the live tab; its live hall and match pages come with the live-matches feature.
class WNLiveViewController : public ui::ViewController {
public:
    WNLiveViewController();
};
