#pragma once
#include "platform/ui/ViewController.h"

// Root page of the data tab; its competition pages come with the sports-data feature.
class WNDataViewController : public ui::ViewController {
public:
    WNDataViewController();
};
