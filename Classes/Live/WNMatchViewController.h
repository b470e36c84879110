#pragma once
#include <memory>
#include <optional>

#include "Classes/Helpers/PXMagicView/PXMagicReuseProtocal.h"
#include "Classes/Live/WNCalendarViewController.h"
#include "Classes/Live/WNLiveDViewControllerDelegate.h"
#include "Classes/Live/WNLiveHallControllerDelegate.h"
#include "Classes/Live/WNMatchDetailLayout.h"
#include "Classes/Share/WNBaseSharedViewController.h"

class Match;
class MenuItem;
class News;
class WNLiveHallController;
class WNMatchDetailViewController;

class WNMatchViewControllerDelegate {
public:
    virtual ~WNMatchViewControllerDelegate() = default;
    // The match page entered or left full screen: the live tab hides or shows its own bars.
    virtual void liveMatchViewControllerDidSelectFullScreenMode(bool fullScreen) = 0;
};

// One page of the live tab: the live hall of one followed menu entry in a
// column on the left and the match page beside it. A match chosen in the hall
// reaches the match page 0.2 s later, a quicker next choice replacing it. The
// match page may slide over the hall (translation) or cover everything (full
// screen). Main thread only.
class WNMatchViewController : public WNBaseSharedViewController,
                              public WNLiveHallControllerDelegate,
                              public WNLiveDViewControllerDelegate,
                              public WNCalendarViewControllerDelegate,
                              public PXMagicReuseProtocal {
public:
    // Seconds between a choice in the hall and the match page showing it.
    static constexpr double kMatchChoiceDelay = 0.2;
    // Seconds a translation or full-screen switch animates.
    static constexpr double kSwitchDuration = 0.35;

    WNMatchViewController();
    ~WNMatchViewController() override;

    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    std::weak_ptr<WNMatchViewControllerDelegate> delegate;
    const std::shared_ptr<WNLiveHallController>& hallController();
    const std::shared_ptr<WNMatchDetailViewController>& detailViewController();
    WNMatchLayoutStyle layoutStyle() const { return layoutStyle_; }
    WNMatchLayoutStyle originalStyle() const { return originalStyle_; }
    const std::shared_ptr<Match>& match() const { return match_; }

    // The match page's player pauses for an overlay and resumes after it.
    void pausePlayerByAdditionView();
    void continuePlayerByAdditionView();
    void calendarAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void updateViewConstraints();
    void magicPrepareForReuse() override;

    void hallViewController(WNLiveHallController& hall, const std::shared_ptr<Match>& match, bool manual) override;
    bool respondsToDidSwitchPlayerMode() const override { return true; }
    void liveDetailDidSwitchPlayerMode(WNMatchDetailViewController& page, bool fullScreen) override;
    void liveDetailDidSwitchTranslationMode(WNMatchDetailViewController& page, bool translated) override;
    void liveDetailDidSelectNews(WNMatchDetailViewController& page, const std::shared_ptr<News>& news) override;
    void calendarPageWillDismiss(WNCalendarViewController& page, const std::optional<HallInfo>& selectedItem) override;
    void mediaPlayerViewControllerAddtionView() override;

private:
    void delaySynchronizeMatch();

    std::shared_ptr<MenuItem> menuItem_;
    std::shared_ptr<WNLiveHallController> hallController_;
    std::shared_ptr<WNMatchDetailViewController> detailViewController_;
    WNMatchLayoutStyle layoutStyle_ = WNMatchLayoutStyleNormal;
    WNMatchLayoutStyle originalStyle_ = WNMatchLayoutStyleNormal;
    std::shared_ptr<Match> match_;
};
