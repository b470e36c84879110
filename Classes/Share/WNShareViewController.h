#pragma once
#include <memory>

#include "Classes/Share/WNShareViewControllerDelegate.h"
#include "platform/ui/ViewController.h"

// The share panel a shareable page presents over itself. This is the
// panel's shell (title, delegate, the end of sharing); the platform
// buttons and the share information grow here.
class WNShareViewController : public ui::ViewController {
public:
    std::weak_ptr<WNShareViewControllerDelegate> delegate;

    // Closes the panel and tells the delegate that sharing ended.
    void finishSharing();
};
