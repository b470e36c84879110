#pragma once
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace ui {

enum class WKNavigationType { LinkActivated = 0, Other = -1 };
enum class WKNavigationActionPolicy { Cancel = 0, Allow = 1 };
enum class WKNavigationResponsePolicy { Cancel = 0, Allow = 1 };

// A navigation the page itself asks for: a followed link. A link whose
// target names another frame ("_blank", a window name) has no main-frame
// target: it asks for a new window.
struct WKNavigationAction {
    net::HttpRequest request;
    WKNavigationType navigationType = WKNavigationType::Other;
    bool targetsMainFrame = true;
};

// An answer about to be shown.
struct WKNavigationResponse {
    net::HttpResponse response;
    bool forMainFrame = true;
    // Only HTML and plain text are shown; anything else cannot be.
    bool canShowMIMEType = true;
};

}  // namespace ui
