#pragma once
#include <memory>

#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "platform/ui/ViewController.h"

class TipTool;
class WNLoadingManager;

// Base of the application's pages: a white page with two tip HUDs, a lazily
// made full-screen waiting indicator, and the flags with which a page decides
// whether an appearance reloads its content or resumes a covered video.
class WNBaseViewController : public ui::ViewController, public WNNotificationSubscriber {
public:
    WNBaseViewController();
    ~WNBaseViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // tipBase goes on the navigation controller's view when the page has one
    // at that moment, else on the page's own view.
    virtual void loadTipBaseView();
    virtual void loadTipCommonView();

    // Made on first use, on the navigation controller's view or, without
    // one, on the application delegate's window; kept from then on.
    const std::shared_ptr<WNLoadingManager>& loadingManager();
    void setLoadingManager(std::shared_ptr<WNLoadingManager> manager) { loadingManager_ = std::move(manager); }
    // Covers the host view with the animated waiting indicator until cancelled.
    void addLoadingWaitingBaseView();
    void cancelTheWaitingBaseView();

    // YES from creation; while YES the next appearance reloads the content.
    bool canRefresh = true;
    // YES between the end of viewDidAppear and viewDidDisappear.
    bool isAppear = false;
    // Set by a page whose video an overlay stopped: resume on the next appearance.
    bool continuePlay = false;
    // The page's main tip HUD and a second one always on the page's own view.
    std::shared_ptr<TipTool> tipBase;
    std::shared_ptr<TipTool> tipCommon;

private:
    std::shared_ptr<WNLoadingManager> loadingManager_;
};
