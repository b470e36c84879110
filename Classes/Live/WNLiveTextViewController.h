#pragma once
#include <memory>
#include <string>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WKNavigationDelegate.h"

class Match;
namespace ui {
class PanGestureRecognizer;
class WKWebView;
}  // namespace ui

// The "图文" tab: the match's live-text web page. It loads the page without
// any cache, fits the page's viewport to its width and hands horizontal
// pans over the page to the paging container, so tabs change over it too.
class WNLiveTextViewController : public ui::ViewController,
                                 public ui::WKNavigationDelegate,
                                 public ui::GestureRecognizerDelegate {
public:
    static constexpr double kTimeoutInterval = 30;

    WNLiveTextViewController();
    ~WNLiveTextViewController() override;

    // The page of the match, with the signed-in user's id as "uid".
    void setUrl(const std::shared_ptr<Match>& match);
    const std::string& webUrl() const { return webUrl_; }
    void refreshWebData();
    void hiddenWebView();

    const std::shared_ptr<ui::WKWebView>& webView();
    const std::shared_ptr<ui::PanGestureRecognizer>& panRecognizer();
    void handlePanGesture(ui::PanGestureRecognizer& recognizer);

    void viewDidLoad() override;

    void didFinishNavigation(ui::WKWebView& webView, const ui::WKNavigation& navigation) override;
    void didFailNavigation(ui::WKWebView& webView, const ui::WKNavigation& navigation,
                           const net::Error& error) override;
    void didFailProvisionalNavigation(ui::WKWebView& webView, const ui::WKNavigation& navigation,
                                      const net::Error& error) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }

    // The script that fits the page's viewport to this width.
    static std::string viewportScript(double width);
    // The link with "uid" added to its query (its first parameter, or after
    // the ones it has), before any fragment.
    static std::string linkWithUid(const std::string& link, const std::string& uid);

private:
    void showFailure(const net::Error& error);

    std::string webUrl_;
    std::shared_ptr<ui::WKWebView> webView_;
    std::shared_ptr<ui::PanGestureRecognizer> panRecognizer_;
};
