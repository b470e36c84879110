#pragma once
#include <memory>

#include "platform/ui/WKNavigationAction.h"

namespace ui {

class WKWebView;

// What a web view asks of the page around it. A link that asks for a new
// window opens one only when this returns a web view; without one the
// link does nothing.
class WKUIDelegate {
public:
    virtual ~WKUIDelegate() = default;
    virtual std::shared_ptr<WKWebView> createWebViewWithConfiguration(WKWebView& webView,
                                                                      const WKNavigationAction& action) {
        return nullptr;
    }
};

}  // namespace ui
