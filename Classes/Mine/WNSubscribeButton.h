#pragma once
#include "platform/ui/Button.h"

// The "add" button right of the live tab's titles: opens the followed
// competitions panel.
class WNSubscribeButton : public ui::Button {
public:
    WNSubscribeButton();
    std::string className() const override { return "WNSubscribeButton"; }
};
