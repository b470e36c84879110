#pragma once

class WNMatchDetailViewController;

// What a match page tells the page that embeds it; every call is optional.
class WNLiveDViewControllerDelegate {
public:
    virtual ~WNLiveDViewControllerDelegate() = default;
    // Whether the host takes over the full-screen animation.
    virtual bool respondsToDidSwitchPlayerMode() const { return false; }
    virtual void liveDetailDidSwitchPlayerMode(WNMatchDetailViewController& page, bool fullScreen) {}
    virtual void liveDetailDidSwitchTranslationMode(WNMatchDetailViewController& page, bool translated) {}
};
