#pragma once
#include <memory>
#include <string>

#include "Classes/Base/WNBaseViewController.h"
#include "platform/ui/GestureRecognizer.h"

class Rank;
namespace ui {
class PanGestureRecognizer;
class WKWebView;
}  // namespace ui

// One rank list of a competition: the service's web page of the list. A
// horizontal swipe over the page moves between the lists.
class WNRankViewController : public WNBaseViewController, public ui::GestureRecognizerDelegate {
public:
    static constexpr double kTimeoutInterval = 30;
    static constexpr uint64_t kMemoryCacheBytes = 4194304;

    ~WNRankViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Another rank replaces the web view and loads its page; the same one
    // again changes nothing.
    void setRank(std::shared_ptr<Rank> rank);
    const std::shared_ptr<Rank>& rank() const { return rank_; }
    const std::shared_ptr<ui::WKWebView>& webView();
    // The address loaded for a rank: its h5Url without spaces, and only an
    // http or https one (anything else is not opened).
    static std::string pageAddress(const std::string& h5Url);

    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }

private:
    void loadRank();
    const std::shared_ptr<ui::PanGestureRecognizer>& panRecognizer();
    void handlePanGesture(ui::PanGestureRecognizer& recognizer);

    std::shared_ptr<Rank> rank_;
    std::shared_ptr<ui::WKWebView> webView_;
    std::shared_ptr<ui::PanGestureRecognizer> panRecognizer_;
};
