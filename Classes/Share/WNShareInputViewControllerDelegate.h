#pragma once

class WNShareInputViewController;

// What the Weibo compose page tells the share panel.
class WNShareInputViewControllerDelegate {
public:
    virtual ~WNShareInputViewControllerDelegate() = default;
    // Sent just before the compose page dismisses itself.
    virtual void inputViewWillDisappear(WNShareInputViewController& page) {}
};
