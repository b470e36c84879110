#pragma once
#include <cstdint>

#include "platform/net/NetError.h"

namespace ui {

class WKWebView;

// One page load of a web view, from its start to its finish or failure.
struct WKNavigation {
    uint64_t identifier = 0;
};

// What a web view tells about its loads, in this order: the start, then
// either the finish, a failure before any answer came (provisional: no
// network, refused, timed out, replaced by a newer load) or a failure of
// the answer itself. Every call comes from the main loop, never from
// inside loadRequest.
class WKNavigationDelegate {
public:
    virtual ~WKNavigationDelegate() = default;
    virtual void didStartProvisionalNavigation(WKWebView& webView, const WKNavigation& navigation) {}
    virtual void didFinishNavigation(WKWebView& webView, const WKNavigation& navigation) {}
    virtual void didFailProvisionalNavigation(WKWebView& webView, const WKNavigation& navigation,
                                              const net::Error& error) {}
    virtual void didFailNavigation(WKWebView& webView, const WKNavigation& navigation, const net::Error& error) {}
};

}  // namespace ui
