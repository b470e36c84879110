#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXMagicReuseProtocal.h"
#include "Classes/Helpers/Refresh/WNRefreshTableViewDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/ViewController.h"

namespace foundation {
class Timer;
}
namespace ui {
class Button;
}
class Match;
class MenuItem;
class WNHallFailedView;
class WNHallMatchCell;
class WNHallMatchViewControllerDelegate;
class WNMatchAPI;
class WNRefreshTableView;

// One day of the live hall for one menu: shows the stored rows of the day at
// once, asks for the day's list, keeps today's unfinished episodes current
// every minute while the page is on screen, focuses a match by itself when
// the user has chosen none, and reports every chosen match to the hall.
class WNHallMatchViewController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public WNRefreshTableViewDelegate,
                                  public RequestCallBackDelegate,
                                  public PXMagicReuseProtocal {
public:
    static constexpr double kPollingInterval = 60;
    // A status refresh asks for at most this many episodes.
    static constexpr size_t kMaxPolledMatches = 20;
    static constexpr long kTodayPageSize = 100;
    static constexpr long kDayPageSize = 20;

    WNHallMatchViewController();
    ~WNHallMatchViewController() override;

    std::weak_ptr<WNHallMatchViewControllerDelegate> delegate;

    bool canRefresh() const { return canRefresh_; }
    void setCanRefresh(bool canRefresh) { canRefresh_ = canRefresh; }
    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    void setDate(foundation::Date date);
    const std::optional<foundation::Date>& date() const { return date_; }
    bool isTodayPage() const;

    void loadLoacalData();
    void refreshHallData();
    void magicPrepareForReuse() override;

    const std::vector<std::shared_ptr<Match>>& matchList() const { return matchList_; }
    const std::shared_ptr<Match>& firstMatch() const { return firstMatch_; }
    const std::shared_ptr<Match>& selectedMatch() const { return selectedMatch_; }
    bool hasAppeared() const { return hasAppeared_; }
    const std::shared_ptr<WNMatchAPI>& matchAPI();
    const std::shared_ptr<WNMatchAPI>& pollingAPI();
    const std::shared_ptr<foundation::Timer>& pollingTimer() const { return pollingTimer_; }
    const std::shared_ptr<WNRefreshTableView>& tableView() const { return tableView_; }
    const std::shared_ptr<WNHallFailedView>& failedView() const { return failedView_; }

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- list
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void didHighlightRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didUnhighlightRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void startHeadRefreshToDo(ui::ScrollView& sender) override;
    void startFootRefreshToDo(ui::ScrollView& sender) override;

    // ---- answers
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    // Sends the ids of the first unfinished episodes for a status refresh.
    void refreshMatchStatus();
    void automaticllyFocusOnMatchItem();
    void focusOnItemAtIndexPath(const ui::IndexPath& indexPath, bool manual);
    // The touch of a row's state button.
    void playAction(ui::Button& button);

private:
    std::shared_ptr<RequestCallBackDelegate> asRequestDelegate();
    // A new cell's button reports its touches to the page.
    template <class Cell>
    void registerCell(const char* identifier);
    void fetchDataFromStorage();
    void didSelectMatchItem(const std::shared_ptr<Match>& match, bool manual);
    void showFailedViewIfNeeded();
    void showLodingViewIfNeeded();
    void defocusSelectedItem();
    void unfocusRow(const ui::IndexPath& indexPath);
    std::optional<ui::IndexPath> indexPathOfMatch(const std::shared_ptr<Match>& match) const;
    WNHallMatchCell* cellAt(const ui::IndexPath& indexPath) const;
    void firePollingTimer();
    void invalidateTimer();

    bool canRefresh_ = true;
    std::shared_ptr<MenuItem> menuItem_;
    std::optional<foundation::Date> date_;
    std::vector<std::shared_ptr<Match>> matchList_;
    std::shared_ptr<Match> firstMatch_;
    std::shared_ptr<Match> selectedMatch_;
    bool hasAppeared_ = false;
    std::shared_ptr<WNMatchAPI> matchAPI_;
    std::shared_ptr<WNMatchAPI> pollingAPI_;
    std::shared_ptr<foundation::Timer> pollingTimer_;
    std::shared_ptr<WNRefreshTableView> tableView_;
    std::shared_ptr<WNHallFailedView> failedView_;
};
