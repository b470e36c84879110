#pragma once

// What the share panel tells the page that opened it.
class WNShareViewControllerDelegate {
public:
    virtual ~WNShareViewControllerDelegate() = default;
    // Sharing ended: cancelled, finished, or the compose page went away.
    virtual void sharePlatformComplete() {}
};
