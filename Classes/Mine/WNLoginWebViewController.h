#pragma once
#include <string>

#include "platform/ui/ViewController.h"

// The in-application web page. For now it keeps its address and title; the
// loading comes with the account feature.
class WNLoginWebViewController : public ui::ViewController {
public:
    void setUrlString(const std::string& url) { urlString_ = url; }
    const std::string& urlString() const { return urlString_; }
    void setMyTittle(const std::string& title) { setTitle(title); }

private:
    std::string urlString_;
};
