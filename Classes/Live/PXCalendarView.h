#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/View.h"

namespace ui {
class CollectionView;
class CollectionViewCell;
class CollectionViewReusableView;
class LayoutConstraint;
}  // namespace ui
class PXCalendarView;

// Supplies every day cell and section header of a calendar widget.
class PXCalendarViewDataSource {
public:
    virtual ~PXCalendarViewDataSource() = default;
    virtual std::shared_ptr<ui::CollectionViewCell> calendarViewCellForItemAtIndexPath(PXCalendarView& calendarView,
                                                                                       const ui::IndexPath& indexPath,
                                                                                       foundation::Date cellDate) = 0;
    virtual std::shared_ptr<ui::CollectionViewReusableView> calendarViewSupplementaryElement(
        PXCalendarView& calendarView, const std::string& kind, const ui::IndexPath& indexPath) = 0;
};

// What a calendar widget tells its delegate; every method is optional.
class PXCalendarViewDelegate {
public:
    virtual ~PXCalendarViewDelegate() = default;
    virtual void calendarViewCurrentMonthDidChange(PXCalendarView& calendarView, foundation::Date currentMonth) {}
    // The user's scrolling came to rest.
    virtual void calendarViewDidEndScrolling(PXCalendarView& calendarView, foundation::Date currentMonth) {}
    virtual void calendarViewDidSeletedItemAtDate(PXCalendarView& calendarView, foundation::Date date) {}
    // Asked only while headerSize is zero; none: not answered.
    virtual std::optional<ui::Size> calendarViewReferenceSizeForHeaderInSection(PXCalendarView& calendarView,
                                                                                long section) {
        return std::nullopt;
    }
};

// A vertically scrolling grid of day cells, seven to a row, in one section per
// month (month style) or one long run of days (day style). It keeps a window
// of twelve months around the month on screen and moves the window by a few
// months, shifting the scroll position by as much, whenever the user scrolls
// near either end, so that scrolling looks endless. Main thread only.
class PXCalendarView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr unsigned kDayStyle = 0;
    static constexpr unsigned kMonthStyle = 1;
    static constexpr int kMonthsInWindow = 12;
    static constexpr int kDaysInDayStyle = 372;
    static constexpr double kItemWidth = 84;
    static constexpr double kItemHeight = 79;
    static constexpr double kSectionInsetVertical = 6;
    static constexpr double kSectionInsetHorizontal = 13;

    explicit PXCalendarView(const ui::Rect& frame = {});
    ~PXCalendarView() override;

    std::weak_ptr<PXCalendarViewDataSource> dataSource;
    std::weak_ptr<PXCalendarViewDelegate> delegate;
    unsigned calendarStyle = kDayStyle;
    // Fixed size of every section header; zero leaves it to the delegate.
    ui::Size headerSize;

    const std::shared_ptr<ui::CollectionView>& collectionView();
    // The first month of the window; kept as the first day of its month.
    foundation::Date startDate() const { return startDate_; }
    void setStartDate(foundation::Date date);
    // The first day of the month considered on screen.
    foundation::Date currentMonth() const { return currentMonth_; }
    void setCurrentMonth(foundation::Date date);
    // The current calendar: every date sum of the widget follows the device's zone.
    foundation::Calendar calendar() const { return foundation::Calendar(); }
    bool isClickSwitch() const { return isClickSwitch_; }
    bool isVisualDeception() const { return isVisualDeception_; }

    void reloadData();
    void switchToCurrentMonth();
    void switchToMonth(foundation::Date date);
    void switchToNextMonth(bool forward);
    void switchToPreviousMonth() { switchToNextMonth(false); }
    void switchToNextMonth() { switchToNextMonth(true); }
    std::shared_ptr<ui::CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                                   const ui::IndexPath& indexPath);

    // ---- date helpers
    foundation::Date dateForIndexPath(const ui::IndexPath& indexPath) const;
    foundation::Date monthForSection(int section) const;
    long indexForDate(foundation::Date date) const;
    long dayIntervalFromDate(foundation::Date from, foundation::Date to) const;
    long monthIntervalFromDate(foundation::Date from, foundation::Date to) const;
    // Signed week rows between the first rows of the two dates' month sections.
    long weekIntervalFromDate(foundation::Date from, foundation::Date to) const;
    foundation::DateComponents componentsWithDate(foundation::Date date) const;

    void updateConstraints() override;
    void layoutSubviews() override;
    std::string className() const override { return "PXCalendarView"; }

    // ---- the grid's data source and delegate
    int numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionViewReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, int section) override;
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                            ui::CollectionViewLayout& layout, int section) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

private:
    void updateCurrentMonth();
    void visualDeception(ui::ScrollView& scrollView);
    // Week rows of the month of the date.
    long weekCount(foundation::Date date) const;
    // The height taken by one week row.
    double rowHeight() const { return bounds().size.width / 7; }
    void reportEndOfScrolling();

    std::shared_ptr<ui::CollectionView> collectionView_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> pinning_;
    foundation::Date startDate_;
    foundation::Date currentMonth_;
    bool isClickSwitch_ = false;
    bool isVisualDeception_ = false;
};
