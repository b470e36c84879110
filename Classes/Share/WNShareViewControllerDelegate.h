#pragma once

// What the share panel tells the page that opened it.
class WNShareViewControllerDelegate {
public:
    virtual ~WNShareViewControllerDelegate() = default;
    // A target was tapped while the network is reachable, before anything is shared.
    virtual void sharePlatformDidSelectedItem(unsigned platformType) {}
    // Sharing ended: cancelled, finished, or the compose page went away.
    virtual void sharePlatformComplete() {}
};
