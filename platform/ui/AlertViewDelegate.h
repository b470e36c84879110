#pragma once

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // A button was chosen (before the alert goes away); index 0 is the cancel
    // button when there is one, then the other buttons in order.
    virtual void alertViewClickedButton(AlertView&, int buttonIndex) {}
    virtual void alertViewDidDismiss(AlertView&, int buttonIndex) {}
};

}  // namespace ui
