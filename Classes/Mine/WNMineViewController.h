#pragma once
#include "platform/ui/ViewController.h"

// Root page of the mine tab; its account pages come with the account feature.
class WNMineViewController : public ui::ViewController {
public:
    WNMineViewController();
};
