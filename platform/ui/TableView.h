#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ScrollViewReuseQueue.h"
#include "platform/ui/ScrollViewTiles.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace ui {

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };
enum class TableViewScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };

// A vertical list of sections of rows. Row and section heights are asked of
// the delegate when the data is (re)loaded; only the cells whose rows meet
// the visible area exist, and cells that scroll out wait in a reuse queue
// for dequeueReusableCellWithIdentifier. Section headers and footers stay at
// their place in the content (they do not float).
class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& identifier)>;

    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    // Not owned, like the delegate.
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    // Used for sections that have a header (footer) view or title and no
    // height from the delegate; grouped tables always use them.
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; }
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style) { separatorStyle_ = style; }
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color) { separatorColor_ = color; }
    const EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset) { separatorInset_ = inset; }

    // Above the first section and below the last; their heights are their
    // frames' heights, their widths the table's.
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    // ---- cells
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    template <typename Cell>
    void registerClass(const std::string& identifier) {
        registerCellFactory(
            identifier, [](const std::string& id) { return std::make_shared<Cell>(TableViewCellStyle::Default, id); });
    }
    // An idle cell of the identifier, or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // An idle cell or a new one from the registered factory; an identifier
    // without a factory is a programming error (std::invalid_argument).
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                     const IndexPath& indexPath);

    // ---- data
    // Asks the data source and delegate again and rebuilds the visible cells.
    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    // The data source has already changed; the table re-reads it and moves
    // the selection along with the rows.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
    // Changes between these two are applied once, at endUpdates.
    void beginUpdates();
    void endUpdates();

    int numberOfSections();
    int numberOfRowsInSection(int section);

    // ---- geometry (content coordinates)
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);

    // ---- what is on screen
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::shared_ptr<View> headerViewForSection(int section) const;
    std::shared_ptr<View> footerViewForSection(int section) const;
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // ---- selection (by code: the delegate is not told)
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // A user's tap on the row: highlight, then selection with the
    // delegate's consent, each step reported to the delegate.
    void tapRowAtIndexPath(const IndexPath& indexPath);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double footerHeight = 0;
        double bottom() const;
    };

    void reloadIfNeeded();
    void rebuildGeometry();
    double headerHeightFor(int section, bool hasView);
    double footerHeightFor(int section, bool hasView);
    void layoutVisibleElements();
    std::vector<ScrollViewTiles::Wanted> visibleElements() const;
    std::shared_ptr<View> makeElement(const ScrollViewTiles::Key& key, const Rect& frame);
    void dropElement(const ScrollViewTiles::Key& key, const std::shared_ptr<View>& view);
    void dropAllElements();
    void placeTableHeaderAndFooter();
    bool isValid(const IndexPath& indexPath) const;
    void refreshAll();
    void shiftSelection(int section, int fromRow, int delta);
    void setCellSelected(const IndexPath& indexPath, bool selected, bool animated);

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = 44;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb(200, 199, 204);
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;

    bool needsReload_ = true;
    int updateDepth_ = 0;
    std::vector<Section> sections_;
    // Section header (footer) views the delegate supplied at the last reload.
    std::vector<std::shared_ptr<View>> headerViews_;
    std::vector<std::shared_ptr<View>> footerViews_;
    std::set<IndexPath> selected_;
    ScrollViewReuseQueue reuse_;
    ScrollViewTiles tiles_;
};

}  // namespace ui
