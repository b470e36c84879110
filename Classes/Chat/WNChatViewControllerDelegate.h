#pragma once
#include <memory>

class WNChatMessage;
class WNChatViewController;

// What the chat pane tells the match page. Both are optional.
class WNChatViewControllerDelegate {
public:
    virtual ~WNChatViewControllerDelegate() = default;
    // True just before the login sheet shows, false once it has closed.
    virtual void chatViewControllerLoginPageWillShow(WNChatViewController& pane, bool willShow) {}
    // Every line of another user, and every line the user has just sent.
    virtual void chatViewControllerDidReciveMessage(WNChatViewController& pane,
                                                    const std::shared_ptr<WNChatMessage>& message) {}
};
