#pragma once
#include <functional>
#include <memory>

class QMMediaPlayRequest;

// What the content pane asks of the menu page that holds it.
class WNNewsDetailViewDelegate {
public:
    virtual ~WNNewsDetailViewDelegate() = default;
    // Play this video news in the page's own player strip.
    virtual void mediaPlayerStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) = 0;
    // Give the pane the whole page (YES) or its place back; completion, when
    // given, runs once the layout animation is over.
    virtual void newsDetailViewDidSelectFullScreenMode(bool fullScreen, std::function<void(bool)> completion) {}
    virtual void shareButtonClick() {}
};
