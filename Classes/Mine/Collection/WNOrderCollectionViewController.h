#pragma once
#include <memory>
#include <vector>

#include "Classes/Mine/Collection/WNMineBaseCollectionViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"

class Match;
class WNMatchAPI;

// "我的预约": the reserved matches of the store in two sections, "未结束"
// (live first, then not started, by start time) and "已结束" (latest first).
// Each appearance rebuilds from the store and asks the service for the
// current state of the unfinished ones, ten per request; every answer
// rebuilds again, so a match that has ended moves as its answer arrives.
class WNOrderCollectionViewController : public WNMineBaseCollectionViewController, public RequestCallBackDelegate {
public:
    // Matches per status request.
    static constexpr size_t kRefreshGroupSize = 10;

    ~WNOrderCollectionViewController() override;

    // The store's reserved matches as the page lists them: [未结束, 已结束].
    // A match of any other state is listed nowhere, and so counted nowhere.
    static std::vector<std::vector<std::shared_ptr<Match>>> reservationSections();
    // How many reserved matches the page lists.
    static size_t reservationCount();

    std::vector<std::shared_ptr<Match>> unEndedArray;
    std::vector<std::shared_ptr<Match>> endedArray;
    std::vector<std::shared_ptr<Match>> matchArray;
    // [section 0 rows, section 1 rows] once the page has been shown.
    std::vector<std::vector<std::shared_ptr<Match>>> listArray;
    TitleArray titleArray;
    // One request per group of the last refresh, each answer handled.
    const std::vector<std::shared_ptr<WNMatchAPI>>& statusRequests() const { return statusRequests_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void initBaseData() override;
    void nowMatchData();
    void refreshData();
    void loadSubscribeMatch();
    void reloadData();
    void deleteMatchUpdateData();
    void goToLiveLargeDetailView(const std::shared_ptr<Match>& match);
    void emptyDataWithIndex(int section) override;

    // ---- grid
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                   const ui::IndexPath&) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&, int) override {
        return padding_;
    }

    // ---- headers and cells
    void editButtonClickWithIndex(const ui::IndexPath& indexPath) override;
    void emptyButtonClickWithIndex(const ui::IndexPath& indexPath) override;
    void cellButtonClickToDeleteWithIndex(const ui::IndexPath& indexPath) override;

    // ---- status refresh
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

protected:
    int numberOfListSections() const override { return static_cast<int>(listArray.size()); }
    int numberOfListItems(int section) const override;
    const TitleArray& headerTitles() const override { return titleArray; }
    int headerType() const override { return WNHeaderReusableView::kTypeReservations; }

private:
    void refreshMatchIDList(std::vector<std::shared_ptr<Match>> rows);
    void stopRequests();
    static const char* sectionName(int section);

    std::vector<std::shared_ptr<WNMatchAPI>> statusRequests_;
    ui::EdgeInsets padding_;
};
