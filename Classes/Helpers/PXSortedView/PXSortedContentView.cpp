#include "Classes/Helpers/PXSortedView/PXSortedContentView.h"

#include <algorithm>
#include <cmath>

#include "Classes/Helpers/PXSortedView/PXSorted.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

PXSortedContentView::PXSortedContentView() = default;

bool PXSortedContentView::isStation(long position) const {
    return std::find(stationItems_.begin(), stationItems_.end(), position) != stationItems_.end();
}

long PXSortedContentView::reviseCellIndex(long position) const {
    if (!isInteractive_) return position;
    if (sourceIndex_ < currentIndex_)
        return position >= sourceIndex_ && position < currentIndex_ ? position + 1 : position;
    return position > currentIndex_ && position <= sourceIndex_ ? position - 1 : position;
}

void PXSortedContentView::resetFrames() {
    const double width = frame().size.width;
    const double insetsWidth = edgeInsets_.left + edgeInsets_.right;
    const double requested = requestedItemSpace_ < 0 ? itemSpace_ : requestedItemSpace_;
    requestedItemSpace_ = requested;
    const double quotient = (width + requested - insetsWidth) / (requested + itemSize_.width);
    const long columns = static_cast<long>(std::floor(quotient));
    if (columns < 1) return;
    // Columns that do not fill the width get wider gaps, so the last column
    // ends at the right inset. Worked out from the spacing asked for, so
    // that repeated layouts keep one spacing.
    itemSpace_ = requested;
    if (quotient != std::floor(quotient) && columns > 1)
        itemSpace_ = (width - insetsWidth - columns * itemSize_.width) / (columns - 1);
    frameList_.clear();
    for (size_t i = 0; i < cellCount_; ++i) {
        const long column = static_cast<long>(i) % columns, row = static_cast<long>(i) / columns;
        frameList_.push_back({edgeInsets_.left + column * (itemSize_.width + itemSpace_),
                              edgeInsets_.top + row * (itemSize_.height + lineSpace_), itemSize_.width,
                              itemSize_.height});
    }
    const double previous = contentSize().height;
    const double height = (frameList_.empty() ? 0 : frameList_.back().maxY()) + edgeInsets_.bottom;
    setContentSize({0, height});
    if (height == previous) return;
    auto weakSelf = std::weak_ptr<ui::View>(weak_from_this());
    foundation::dispatchMain([weakSelf, height] {
        auto self = std::static_pointer_cast<PXSortedContentView>(weakSelf.lock());
        if (!self) return;
        if (self->heightBlock_) self->heightBlock_(height);
        if (self->sortedDelegate_) self->sortedDelegate_->contentViewContentHeightDidChange(*self, height);
    });
}

void PXSortedContentView::reloadData() {
    cellCount_ = dataSource_ ? static_cast<size_t>(std::max(0L, dataSource_->numberOfCellsContentView(*this))) : 0;
    indexList_.clear();
    for (size_t i = 0; i < cellCount_; ++i) indexList_.push_back(static_cast<long>(i));
    const bool keepDragged = keepGesture_ && isInteractive_;
    for (auto& [position, cell] : visibleDict_) {
        if (keepDragged && cell == interactiveCell_) continue;
        cell->removeFromSuperview();
        cacheSet_.push_back(cell);
    }
    visibleDict_.clear();
    if (keepDragged && interactiveCell_) visibleDict_[currentIndex_] = interactiveCell_;
    resetFrames();
    layoutSubviews();
    if (isInteractive_) {
        setOthersTakeTouches(false);
        if (interactiveCell_) bringSubviewToFront(interactiveCell_.get());
    }
}

std::shared_ptr<ui::View> PXSortedContentView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    identifier_ = identifier;
    if (cacheSet_.empty()) return nullptr;
    auto cell = cacheSet_.back();
    cacheSet_.pop_back();
    return cell;
}

std::shared_ptr<ui::View> PXSortedContentView::sortedCellAtIndex(long position) const {
    auto found = visibleDict_.find(position);
    return found == visibleDict_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<ui::View>> PXSortedContentView::visibleCells() const {
    std::vector<std::shared_ptr<ui::View>> cells;
    for (const auto& [position, cell] : visibleDict_) cells.push_back(cell);
    return cells;
}

std::shared_ptr<ui::View> PXSortedContentView::cellForIndex(size_t index) {
    return dataSource_ ? dataSource_->contentViewCellAtIndex(*this, index) : nullptr;
}

void PXSortedContentView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    if (isInteractive_ && !keepGesture_) return;
    for (auto it = visibleDict_.begin(); it != visibleDict_.end();) {
        auto& [position, cell] = *it;
        const bool dragged = isInteractive_ && cell == interactiveCell_;
        const bool inRange = position >= 0 && static_cast<size_t>(position) < frameList_.size();
        if (!dragged && (!inRange || !PXSorted::vts_isNeedDisplayWithFrame(*this, frameList_[position]))) {
            cell->removeFromSuperview();
            cacheSet_.push_back(cell);
            it = visibleDict_.erase(it);
            continue;
        }
        if (!dragged) cell->setFrame(frameList_[position]);
        ++it;
    }
    if (frameList_.size() < indexList_.size() - std::min(indexList_.size(), visibleDict_.size())) return;
    for (long position : indexList_) {
        if (visibleDict_.count(position) || static_cast<size_t>(position) >= frameList_.size()) continue;
        if (!PXSorted::vts_isNeedDisplayWithFrame(*this, frameList_[position])) continue;
        auto cell = cellForIndex(static_cast<size_t>(reviseCellIndex(position)));
        if (!cell) continue;
        cell->setTag(static_cast<int>(position) + kTagBase);
        cell->setFrame(frameList_[position]);
        addSubview(cell);
        visibleDict_[position] = cell;
        bindGestures(cell);
        cell->setUserInteractionEnabled(!isStation(position));
    }
    if (isInteractive_ && interactiveCell_) bringSubviewToFront(interactiveCell_.get());
}

void PXSortedContentView::bindGestures(const std::shared_ptr<ui::View>& cell) {
    if (!PXSorted::vts_longGesture(*cell)) {
        auto press = std::make_shared<ui::LongPressGestureRecognizer>(
            [this](ui::GestureRecognizer& recognizer) { handleLongGesture(recognizer); });
        cell->addGestureRecognizer(press);
        auto tap = std::make_shared<ui::TapGestureRecognizer>(
            [this](ui::GestureRecognizer& recognizer) { handleTapGesture(recognizer); });
        cell->addGestureRecognizer(tap);
    }
    PXSorted::vts_longGesture(*cell)->setEnabled(!PXSorted::vt_banLongPress(*cell));
}

void PXSortedContentView::handleTapGesture(ui::GestureRecognizer& recognizer) {
    if (sortedDelegate_ && recognizer.view())
        sortedDelegate_->contentViewDidSelectedCellAtIndex(*this, recognizer.view()->tag() - kTagBase);
}

void PXSortedContentView::handleLongGesture(ui::GestureRecognizer& recognizer) {
    auto* pressed = recognizer.view();
    if (!pressed || PXSorted::vt_banLongPress(*pressed) || !longPressEnable_) return;
    switch (recognizer.state()) {
        case ui::GestureState::Began:
            isInteractive_ = true;
            beginMove(pressed->shared_from_this());
            break;
        case ui::GestureState::Changed: followFinger(recognizer.locationInView(this)); break;
        case ui::GestureState::Ended:
            isInteractive_ = false;
            endMove();
            break;
        default:
            isInteractive_ = false;
            cancelMove();
            break;
    }
}

void PXSortedContentView::setOthersTakeTouches(bool take) {
    for (auto& [position, cell] : visibleDict_)
        if (cell != interactiveCell_) cell->setUserInteractionEnabled(take && !isStation(position));
}

void PXSortedContentView::beginMove(const std::shared_ptr<ui::View>& cell) {
    interactiveCell_ = cell;
    sourceIndex_ = currentIndex_ = destinationIndex_ = cell->tag() - kTagBase;
    bringSubviewToFront(cell.get());
    setOthersTakeTouches(false);
    // The grid follows the finger itself while a cell is dragged.
    setScrollEnabled(false);
    const double scale = itemScale_;
    ui::View::animate(kScaleDuration,
                      [cell, scale] { cell->setTransform(ui::AffineTransform::makeScale(scale, scale)); });
    if (sortedDelegate_) sortedDelegate_->contentViewWillBeginSorting(*this);
}

ui::Point PXSortedContentView::revisePoint(ui::Point point) const {
    const double width = frame().size.width;
    const double height = std::max(frame().size.height, contentSize().height);
    const double halfWidth = itemSize_.width * itemScale_ / 2, halfHeight = itemSize_.height * itemScale_ / 2;
    // The lower bound wins when the two cross.
    point.x = std::max(std::min(point.x, width - halfWidth - moveInsets_.right), halfWidth + moveInsets_.left);
    point.y = std::max(std::min(point.y, height - halfHeight - moveInsets_.bottom), halfHeight + moveInsets_.top);
    return point;
}

void PXSortedContentView::followFinger(ui::Point point) {
    if (!interactiveCell_) return;
    point = revisePoint(point);
    interactiveCell_->setCenter(point);
    const double offsetY = contentOffset().y, frameHeight = frame().size.height, half = itemSize_.height / 2;
    double newOffset = offsetY;
    if (point.y - half < offsetY)
        newOffset = point.y - half;
    else if (point.y > offsetY + frameHeight - half)
        newOffset = point.y - frameHeight + half;
    if (newOffset != offsetY) {
        setContentOffset({contentOffset().x, newOffset});
        layoutSubviews();
    }
    for (size_t position = 0; position < frameList_.size(); ++position) {
        const auto& slot = frameList_[position];
        if (!PXSorted::vts_isNeedDisplayWithFrame(*this, slot) || !slot.contains(point)) continue;
        const long destination = static_cast<long>(position);
        if (!isStation(destination) && destination != destinationIndex_) {
            destinationIndex_ = destination;
            slideCellsTowards(destination);
        }
        break;
    }
}

void PXSortedContentView::slideCellsTowards(long destination) {
    auto cellShownOrMade = [this](long position) {
        auto shown = sortedCellAtIndex(position);
        return shown ? shown : cellForIndex(static_cast<size_t>(position));
    };
    std::vector<std::pair<std::shared_ptr<ui::View>, long>> moves;  // cell, its new position
    if (currentIndex_ < destination) {
        for (long i = currentIndex_; i < destination; ++i) moves.push_back({cellShownOrMade(i + 1), i});
    } else {
        for (long i = currentIndex_ - 1; i >= destination; --i) moves.push_back({cellShownOrMade(i), i + 1});
    }
    for (auto& [cell, position] : moves) {
        if (!cell) continue;
        cell->setTag(static_cast<int>(position) + kTagBase);
        visibleDict_[position] = cell;
        if (!cell->superview()) addSubview(cell);
    }
    ui::View::animate(kSlideDuration, [this, moves] {
        for (const auto& [cell, position] : moves)
            if (cell) cell->setFrame(frameList_[position]);
    });
    interactiveCell_->setTag(static_cast<int>(destination) + kTagBase);
    visibleDict_[destination] = interactiveCell_;
    currentIndex_ = destination;
    bringSubviewToFront(interactiveCell_.get());
}

void PXSortedContentView::endMove() {
    setOthersTakeTouches(true);
    setScrollEnabled(true);
    auto cell = interactiveCell_;
    if (!cell) return;
    const long source = sourceIndex_, destination = destinationIndex_;
    const ui::Rect slot = frameList_.at(destination);
    auto weakSelf = std::weak_ptr<ui::View>(weak_from_this());
    ui::View::animate(
        kScaleDuration,
        [cell, slot] {
            cell->setTransform(ui::AffineTransform::identity());
            cell->setFrame(slot);
        },
        [weakSelf, source, destination](bool finished) {
            auto self = std::static_pointer_cast<PXSortedContentView>(weakSelf.lock());
            if (!self || !finished || source == destination) return;
            if (self->sortedDelegate_) self->sortedDelegate_->contentViewMoveItemAtIndex(*self, source, destination);
        });
    interactiveCell_.reset();
}

void PXSortedContentView::cancelMove() {
    setOthersTakeTouches(true);
    setScrollEnabled(true);
    if (auto cell = interactiveCell_)
        ui::View::animate(kScaleDuration, [cell] { cell->setTransform(ui::AffineTransform::identity()); });
    interactiveCell_.reset();
    setNeedsLayout();
}
