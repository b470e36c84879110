#pragma once
#include "platform/ui/TabBar.h"

// The vertical bar on the left edge that replaces the stock tab bar. It
// sits at x 0 while shown and just off the left edge while hidden.
class WNTabBar : public ui::TabBar {
public:
    using ui::TabBar::TabBar;
    void layoutSubviews() override;
};
