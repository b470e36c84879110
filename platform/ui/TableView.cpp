#include "platform/ui/TableView.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/Label.h"

namespace ui {

namespace {

const std::string kCell;
const std::string kHeader = "header";
const std::string kFooter = "footer";

ScrollViewTiles::Key cellKey(const IndexPath& path) { return {kCell, path}; }

}  // namespace

double TableView::Section::bottom() const {
    double rows = 0;
    for (double h : rowHeights) rows += h;
    return top + headerHeight + rows + footerHeight;
}

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame),
      style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Plain ? 22 : 18),
      sectionFooterHeight_(style == TableViewStyle::Plain ? 22 : 18) {
    setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    if (!needsReload_) refreshAll();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (!needsReload_) refreshAll();
}

// ---- cells

void TableView::registerCellFactory(const std::string& identifier, CellFactory factory) {
    reuse_.registerFactory(identifier, [factory = std::move(factory)](const std::string& id) -> std::shared_ptr<View> {
        return factory(id);
    });
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto cell = std::dynamic_pointer_cast<TableViewCell>(reuse_.takeIdle(identifier));
    if (cell) cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                            const IndexPath&) {
    if (auto cell = dequeueReusableCellWithIdentifier(identifier)) return cell;
    if (!reuse_.hasFactory(identifier)) {
        throw std::invalid_argument("no cell class registered for the identifier \"" + identifier + "\"");
    }
    return std::dynamic_pointer_cast<TableViewCell>(reuse_.takeOrMake(identifier));
}

// ---- data

void TableView::reloadData() {
    needsReload_ = false;
    selected_.clear();
    refreshAll();
}

void TableView::reloadIfNeeded() {
    if (needsReload_ && dataSource_) reloadData();
}

void TableView::refreshAll() {
    if (updateDepth_ > 0) return;
    dropAllElements();
    rebuildGeometry();
    layoutVisibleElements();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    if (needsReload_ || updateDepth_ > 0) return;
    auto drop = [this](auto& key, auto& view) { dropElement(key, view); };
    for (auto& path : indexPaths) tiles_.drop(cellKey(path), drop);
    rebuildGeometry();
    layoutVisibleElements();
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation) {
    if (needsReload_ || updateDepth_ > 0) return;
    std::vector<ScrollViewTiles::Key> gone;
    for (auto& [key, view] : tiles_.shown()) {
        if (std::count(sections.begin(), sections.end(), key.path.section)) gone.push_back(key);
    }
    auto drop = [this](auto& key, auto& view) { dropElement(key, view); };
    for (auto& key : gone) tiles_.drop(key, drop);
    rebuildGeometry();
    layoutVisibleElements();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    auto sorted = indexPaths;
    std::sort(sorted.begin(), sorted.end());
    for (auto& path : sorted) shiftSelection(path.section, path.row, +1);
    refreshAll();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    auto sorted = indexPaths;
    std::sort(sorted.rbegin(), sorted.rend());
    for (auto& path : sorted) {
        selected_.erase(path);
        shiftSelection(path.section, path.row + 1, -1);
    }
    refreshAll();
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation) {
    auto sorted = sections;
    std::sort(sorted.begin(), sorted.end());
    for (int section : sorted) {
        std::set<IndexPath> moved;
        for (auto path : selected_)
            moved.insert(path.section >= section ? IndexPath{path.section + 1, path.row} : path);
        selected_ = std::move(moved);
    }
    refreshAll();
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation) {
    auto sorted = sections;
    std::sort(sorted.rbegin(), sorted.rend());
    for (int section : sorted) {
        std::set<IndexPath> moved;
        for (auto path : selected_) {
            if (path.section != section)
                moved.insert(path.section > section ? IndexPath{path.section - 1, path.row} : path);
        }
        selected_ = std::move(moved);
    }
    refreshAll();
}

// Rows at or after fromRow in the section move by delta.
void TableView::shiftSelection(int section, int fromRow, int delta) {
    std::set<IndexPath> moved;
    for (auto path : selected_) {
        if (path.section == section && path.row >= fromRow) path.row += delta;
        moved.insert(path);
    }
    selected_ = std::move(moved);
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    if (updateDepth_ > 0 && --updateDepth_ == 0 && !needsReload_) refreshAll();
}

int TableView::numberOfSections() {
    reloadIfNeeded();
    return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    reloadIfNeeded();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return static_cast<int>(sections_[section].rowHeights.size());
}

// ---- geometry

void TableView::rebuildGeometry() {
    sections_.clear();
    headerViews_.clear();
    footerViews_.clear();
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    int count = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        section.top = y;
        headerViews_.push_back(delegate_ ? delegate_->viewForHeaderInSection(*this, s) : nullptr);
        section.headerHeight = headerHeightFor(s, headerViews_.back() != nullptr);
        double rowY = y + section.headerHeight;
        int rows = std::max(0, dataSource_->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            auto asked = delegate_ ? delegate_->heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
            double h = std::max(0.0, asked.value_or(rowHeight_));
            section.rowTops.push_back(rowY);
            section.rowHeights.push_back(h);
            rowY += h;
        }
        footerViews_.push_back(delegate_ ? delegate_->viewForFooterInSection(*this, s) : nullptr);
        section.footerHeight = footerHeightFor(s, footerViews_.back() != nullptr);
        sections_.push_back(std::move(section));
        y = sections_.back().bottom();
    }
    double footer = tableFooterView_ ? tableFooterView_->frame().height() : 0;
    setContentSize({bounds().size.width, y + footer});
    placeTableHeaderAndFooter();
}

double TableView::headerHeightFor(int section, bool hasView) {
    if (auto asked = delegate_ ? delegate_->heightForHeaderInSection(*this, section) : std::nullopt) {
        return std::max(0.0, *asked);
    }
    bool titled = hasView || !dataSource_->titleForHeaderInSection(*this, section).empty();
    return titled || style_ == TableViewStyle::Grouped ? sectionHeaderHeight_ : 0;
}

double TableView::footerHeightFor(int section, bool hasView) {
    if (auto asked = delegate_ ? delegate_->heightForFooterInSection(*this, section) : std::nullopt) {
        return std::max(0.0, *asked);
    }
    bool titled = hasView || !dataSource_->titleForFooterInSection(*this, section).empty();
    return titled || style_ == TableViewStyle::Grouped ? sectionFooterHeight_ : 0;
}

void TableView::placeTableHeaderAndFooter() {
    double width = bounds().size.width;
    if (tableHeaderView_) tableHeaderView_->setFrame({0, 0, width, tableHeaderView_->frame().height()});
    if (tableFooterView_) {
        double top =
            sections_.empty() ? (tableHeaderView_ ? tableHeaderView_->frame().height() : 0) : sections_.back().bottom();
        tableFooterView_->setFrame({0, top, width, tableFooterView_->frame().height()});
    }
}

bool TableView::isValid(const IndexPath& p) const {
    return p.section >= 0 && p.section < static_cast<int>(sections_.size()) && p.row >= 0 &&
           p.row < static_cast<int>(sections_[p.section].rowHeights.size());
}

Rect TableView::rectForSection(int section) {
    reloadIfNeeded();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    auto& s = sections_[section];
    return {0, s.top, bounds().size.width, s.bottom() - s.top};
}

Rect TableView::rectForHeaderInSection(int section) {
    Rect all = rectForSection(section);
    if (all.isEmpty()) return {};
    return {0, all.origin.y, all.size.width, sections_[section].headerHeight};
}

Rect TableView::rectForFooterInSection(int section) {
    Rect all = rectForSection(section);
    if (all.isEmpty()) return {};
    double h = sections_[section].footerHeight;
    return {0, all.maxY() - h, all.size.width, h};
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& p) {
    reloadIfNeeded();
    if (!isValid(p)) return {};
    auto& s = sections_[p.section];
    return {0, s.rowTops[p.row], bounds().size.width, s.rowHeights[p.row]};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    reloadIfNeeded();
    if (point.x < 0 || point.x >= bounds().size.width) return std::nullopt;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        auto& section = sections_[s];
        for (int r = 0; r < static_cast<int>(section.rowTops.size()); ++r) {
            if (point.y >= section.rowTops[r] && point.y < section.rowTops[r] + section.rowHeights[r]) {
                return IndexPath{s, r};
            }
        }
    }
    return std::nullopt;
}

// ---- visible elements

std::vector<ScrollViewTiles::Wanted> TableView::visibleElements() const {
    std::vector<ScrollViewTiles::Wanted> wanted;
    Rect visible = bounds();
    double width = visible.size.width;
    auto add = [&](const std::string& kind, IndexPath path, double top, double height) {
        Rect frame{0, top, width, height};
        if (height > 0 && frame.intersects(visible)) wanted.push_back({{kind, path}, frame});
    };
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        auto& section = sections_[s];
        if (section.bottom() <= visible.minY() || section.top >= visible.maxY()) continue;
        add(kHeader, {s, 0}, section.top, section.headerHeight);
        for (int r = 0; r < static_cast<int>(section.rowTops.size()); ++r) {
            add(kCell, {s, r}, section.rowTops[r], section.rowHeights[r]);
        }
        add(kFooter, {s, 0}, section.bottom() - section.footerHeight, section.footerHeight);
    }
    return wanted;
}

void TableView::layoutVisibleElements() {
    if (needsReload_ || !dataSource_) return;
    tiles_.update(
        visibleElements(), [this](auto& key, auto& frame) { return makeElement(key, frame); },
        [this](auto& key, auto& view) { dropElement(key, view); });
}

std::shared_ptr<View> TableView::makeElement(const ScrollViewTiles::Key& key, const Rect& frame) {
    int s = key.path.section;
    if (key.kind == kCell) {
        auto cell = dataSource_->cellForRowAtIndexPath(*this, key.path);
        if (!cell) return nullptr;
        cell->setFrame(frame);
        cell->setHighlighted(false);
        cell->setSelected(selected_.count(key.path) > 0);
        if (delegate_) delegate_->willDisplayCell(*this, *cell, key.path);
        insertSubview(cell, 0);
        return cell;
    }
    bool header = key.kind == kHeader;
    std::shared_ptr<View> view = header ? headerViews_[s] : footerViews_[s];
    if (!view) {
        std::string title =
            header ? dataSource_->titleForHeaderInSection(*this, s) : dataSource_->titleForFooterInSection(*this, s);
        if (title.empty()) return nullptr;
        auto label = make<Label>();
        label->setText(title);
        view = label;
    }
    view->setFrame(frame);
    addSubview(view);
    return view;
}

void TableView::dropElement(const ScrollViewTiles::Key& key, const std::shared_ptr<View>& view) {
    view->removeFromSuperview();
    auto cell = std::dynamic_pointer_cast<TableViewCell>(view);
    if (key.kind != kCell || !cell) return;
    if (delegate_) delegate_->didEndDisplayingCell(*this, *cell, key.path);
    reuse_.putIdle(cell->reuseIdentifier(), cell);
}

void TableView::dropAllElements() {
    tiles_.dropAll([this](auto& key, auto& view) { dropElement(key, view); });
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    reloadIfNeeded();
    placeTableHeaderAndFooter();
    layoutVisibleElements();
}

void TableView::contentOffsetDidChange() {
    reloadIfNeeded();
    layoutVisibleElements();
}

void TableView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    if (needsReload_) return;
    setContentSize({bounds().size.width, contentSize().height});
    placeTableHeaderAndFooter();
    layoutVisibleElements();
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    return std::dynamic_pointer_cast<TableViewCell>(tiles_.find(cellKey(indexPath)));
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [key, view] : tiles_.shown()) {
        if (key.kind == kCell) cells.push_back(std::static_pointer_cast<TableViewCell>(view));
    }
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (auto& [key, view] : tiles_.shown()) {
        if (key.kind == kCell) paths.push_back(key.path);
    }
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    auto key = tiles_.keyOf(cell);
    if (!key || key->kind != kCell) return std::nullopt;
    return key->path;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const {
    return tiles_.find({kHeader, {section, 0}});
}

std::shared_ptr<View> TableView::footerViewForSection(int section) const {
    return tiles_.find({kFooter, {section, 0}});
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
    Rect row = rectForRowAtIndexPath(indexPath);
    if (!isValid(indexPath)) return;
    double height = bounds().size.height;
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top: y = row.minY(); break;
        case TableViewScrollPosition::Middle: y = row.midY() - height / 2; break;
        case TableViewScrollPosition::Bottom: y = row.maxY() - height; break;
        case TableViewScrollPosition::None: scrollRectToVisible(row, animated); return;
    }
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// ---- selection

void TableView::setCellSelected(const IndexPath& indexPath, bool selected, bool animated) {
    if (selected) {
        selected_.insert(indexPath);
    } else {
        selected_.erase(indexPath);
    }
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(selected, animated);
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
    reloadIfNeeded();
    if (!indexPath || !allowsMultipleSelection_) {
        for (auto path : std::set(selected_)) {
            if (!indexPath || path != *indexPath) setCellSelected(path, false, animated);
        }
    }
    if (!indexPath || !isValid(*indexPath)) return;
    setCellSelected(*indexPath, true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    setCellSelected(indexPath, false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::tapRowAtIndexPath(const IndexPath& indexPath) {
    reloadIfNeeded();
    if (!allowsSelection_ || !isValid(indexPath)) return;
    auto keep = weak_from_this().lock();
    if (!delegate_ || delegate_->shouldHighlightRowAtIndexPath(*this, indexPath)) {
        auto cell = cellForRowAtIndexPath(indexPath);
        if (cell) cell->setHighlighted(true);
        if (delegate_) delegate_->didHighlightRowAtIndexPath(*this, indexPath);
        if (cell) cell->setHighlighted(false);
        if (delegate_) delegate_->didUnhighlightRowAtIndexPath(*this, indexPath);
    }
    auto deselect = [this](const IndexPath& path) {
        auto target = delegate_ ? delegate_->willDeselectRowAtIndexPath(*this, path) : std::optional(path);
        if (!target || !selected_.count(*target)) return;
        setCellSelected(*target, false, false);
        if (delegate_) delegate_->didDeselectRowAtIndexPath(*this, *target);
    };
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        deselect(indexPath);
        return;
    }
    auto target = delegate_ ? delegate_->willSelectRowAtIndexPath(*this, indexPath) : std::optional(indexPath);
    if (!target || !isValid(*target)) return;
    if (!allowsMultipleSelection_) {
        for (auto path : std::set(selected_)) {
            if (path != *target) deselect(path);
        }
    }
    setCellSelected(*target, true, false);
    if (delegate_) delegate_->didSelectRowAtIndexPath(*this, *target);
}

}  // namespace ui
