#pragma once
#include <memory>

#include "platform/ui/ViewController.h"

class Match;

// The "图文" tab: the live text page of the match. For now it keeps its
// match and whether its page is shown; the web page comes with the live
// text feature.
class WNLiveTextViewController : public ui::ViewController {
public:
    void setUrl(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Match>& match() const { return match_; }
    void refreshWebData() { isWebViewShown_ = true; }
    void hiddenWebView() { isWebViewShown_ = false; }
    bool isWebViewShown() const { return isWebViewShown_; }

private:
    std::shared_ptr<Match> match_;
    bool isWebViewShown_ = false;
};
