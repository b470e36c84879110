#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerView.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPickerLook.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerCell.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerViewDelegate.h"

namespace {

// The table keeps this far from the picker's left and right sides.
constexpr double kTableSideInset = 10;

}  // namespace

QMMediaQualityPickerView::QMMediaQualityPickerView(const ui::Rect& frame)
    : ui::View(frame), tableView_(QMMediaMakePickerTable(*this, *this, false)) {
    tableView_->registerCellFactory(kCellIdentifier, [this](const std::string& identifier) {
        return std::make_shared<QMMediaQualityPickerCell>(appearenceStyle_, identifier);
    });
    tableView_->registerCellFactory(kSpacerIdentifier, [](const std::string& identifier) {
        auto spacer = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        spacer->setBackgroundColor(ui::Color::clearColor());
        spacer->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return spacer;
    });
    addSubview(tableView_);
}

int QMMediaQualityPickerView::kindOf(const QMMediaPlayerItem& item) {
    return item.type() == QMMediaStreamTypeLive || item.type() == QMMediaStreamTypeStation ? 1 : 0;
}

std::optional<std::string> QMMediaQualityPickerView::preferredQualityNameForItem(const QMMediaPlayerItem& item) {
    return QMMediaPlayerPreferredQualityName(kindOf(item));
}

void QMMediaQualityPickerView::setQualifiedItems(std::vector<std::shared_ptr<QMMediaPlayerItem>> items) {
    const ui::Size size = bounds().size;
    tableView_->setFrame({kTableSideInset, 0, std::max(size.width - 2 * kTableSideInset, 0.0), size.height});
    qualifiedItems_ = std::move(items);
    tableView_->reloadData();
}

double QMMediaQualityPickerView::spacerHeight() const {
    const double left = bounds().size.height - rowHeight() * double(qualifiedItems_.size());
    return std::max(left / 2, 0.0);
}

int QMMediaQualityPickerView::numberOfRowsInSection(ui::TableView&, int section) {
    return section == kQualitySection ? int(qualifiedItems_.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> QMMediaQualityPickerView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    if (indexPath.section != kQualitySection)
        return tableView.dequeueReusableCellWithIdentifier(kSpacerIdentifier, indexPath);
    auto cell = std::static_pointer_cast<QMMediaQualityPickerCell>(
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    cell->setAppearenceStyle(appearenceStyle_);
    cell->configCellWithItem(qualifiedItems_, indexPath);
    return cell;
}

std::optional<double> QMMediaQualityPickerView::heightForRowAtIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& indexPath) {
    return indexPath.section == kQualitySection ? rowHeight() : spacerHeight();
}

void QMMediaQualityPickerView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (indexPath.section != kQualitySection || indexPath.row < 0 || size_t(indexPath.row) >= qualifiedItems_.size())
        return;
    auto item = qualifiedItems_[indexPath.row];
    if (!item) return;
    const int kind = kindOf(*item);
    const auto preferred = QMMediaPlayerPreferredQualityName(kind);
    auto delegate = delegate_.lock();
    if (!delegate || !delegate->qualityPickerViewDidSelectAtIndex(*this, indexPath.row)) return;
    if (preferred == item->qualityName()) return;
    QMMediaPlayerSetPreferredQualityName(item->qualityName(), kind);
    tableView.reloadData();
}

void QMMediaQualityPickerView::drawContent(ui::GraphicsContext& context) const {
    QMMediaDrawPatternBackground(context, QMMediaEpisodePickerView::kBackgroundImageName, bounds());
}
