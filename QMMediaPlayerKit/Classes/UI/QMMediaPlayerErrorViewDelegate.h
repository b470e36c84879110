#pragma once

// What the message layer's buttons ask of the player page; all optional.
class QMMediaPlayerErrorViewDelegate {
public:
    virtual ~QMMediaPlayerErrorViewDelegate() = default;
    virtual void mediaPlayerErrorViewShouldRetryToPlay() {}
    virtual void mediaPlayerErrorViewShouldContinueToPlay() {}
    virtual void mediaPlayerErrorViewClickOnFeedBack() {}
};
