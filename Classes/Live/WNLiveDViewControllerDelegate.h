#pragma once
#include <memory>

class News;
class WNMatchDetailViewController;

// What a match page tells the page that embeds it; every call is optional.
class WNLiveDViewControllerDelegate {
public:
    virtual ~WNLiveDViewControllerDelegate() = default;
    // Whether the host takes over the full-screen animation.
    virtual bool respondsToDidSwitchPlayerMode() const { return false; }
    virtual void liveDetailDidSwitchPlayerMode(WNMatchDetailViewController& page, bool fullScreen) {}
    virtual void liveDetailDidSwitchTranslationMode(WNMatchDetailViewController& page, bool translated) {}
    // A card of the page's news tab was opened; its news page is pushed next.
    virtual void liveDetailDidSelectNews(WNMatchDetailViewController& page, const std::shared_ptr<News>& news) {}
};
