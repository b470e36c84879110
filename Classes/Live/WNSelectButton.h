#pragma once
#include "platform/ui/Button.h"

// A play-source button. With enableHighlight its border goes while it is
// pressed; without (the default) a press shows no highlighted state at all.
class WNSelectButton : public ui::Button {
public:
    explicit WNSelectButton(const ui::Rect& frame);

    bool enableHighlight() const { return enableHighlight_; }
    void setEnableHighlight(bool on) { enableHighlight_ = on; }

    void setHighlighted(bool highlighted) override;

private:
    bool enableHighlight_ = false;
};
