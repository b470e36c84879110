#pragma once
#include "platform/ui/ViewController.h"

// Root page of the news tab; its menus and lists come with the news feature.
class WNNewsViewController : public ui::ViewController {
public:
    WNNewsViewController();
};
