#pragma once
#include <cstdint>
#include <functional>

#include "platform/net/NetError.h"
#include "platform/ui/WKNavigationAction.h"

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
// inside loadRequest. A followed link is first put to
// decidePolicyForNavigationAction, and every answer from the network to
// decidePolicyForNavigationResponse; the decision may come later, and by
// default everything is allowed.
class WKNavigationDelegate {
public:
    virtual ~WKNavigationDelegate() = default;
    virtual void didStartProvisionalNavigation(WKWebView& webView, const WKNavigation& navigation) {}
    virtual void didFinishNavigation(WKWebView& webView, const WKNavigation& navigation) {}
    virtual void didFailProvisionalNavigation(WKWebView& webView, const WKNavigation& navigation,
                                              const net::Error& error) {}
    virtual void didFailNavigation(WKWebView& webView, const WKNavigation& navigation, const net::Error& error) {}
    virtual void decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                                 std::function<void(WKNavigationActionPolicy)> decisionHandler) {
        decisionHandler(WKNavigationActionPolicy::Allow);
    }
    virtual void decidePolicyForNavigationResponse(WKWebView& webView, const WKNavigationResponse& response,
                                                   std::function<void(WKNavigationResponsePolicy)> decisionHandler) {
        decisionHandler(WKNavigationResponsePolicy::Allow);
    }
};

}  // namespace ui
