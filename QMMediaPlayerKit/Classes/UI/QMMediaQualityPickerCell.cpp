#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerCell.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPickerLook.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerView.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kQualityLineWidth = 1;

}  // namespace

QMMediaQualityPickerCell::QMMediaQualityPickerCell(long appearenceStyle, const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier),
      appearenceStyle_(appearenceStyle),
      qualityNameLabel_(std::make_shared<ui::Label>()),
      aboveSeperator_(QMMediaMakeSeparatorLine()),
      belowSeperator_(QMMediaMakeSeparatorLine()) {
    setBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    qualityNameLabel_->setTextAlignment(ui::TextAlignment::Center);
    qualityNameLabel_->setFont(ui::Font::systemFont(15));
    qualityNameLabel_->setTextColor(ui::Color::whiteColor());
    aboveSeperator_->setHidden(true);
    contentView()->addSubview(qualityNameLabel_);
    contentView()->addSubview(aboveSeperator_);
    contentView()->addSubview(belowSeperator_);
}

void QMMediaQualityPickerCell::configCellWithItem(const std::vector<std::shared_ptr<QMMediaPlayerItem>>& items,
                                                  const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || size_t(indexPath.row) >= items.size() || !items[indexPath.row]) return;
    const QMMediaPlayerItem& item = *items[indexPath.row];
    aboveSeperator_->setHidden(indexPath.row != 0);
    qualityNameLabel_->setText(
        QMMediaPlayerUtilities::humanReadableTitleWithQualityName(item.qualityName()).value_or(""));
    const bool preferred = QMMediaQualityPickerView::preferredQualityNameForItem(item) == item.qualityName();
    qualityNameLabel_->setTextColor(preferred ? QMMediaPlayerUtilities::colorWithHTMLColorMark("29c4c6")
                                              : ui::Color::whiteColor());
    setNeedsLayout();
}

void QMMediaQualityPickerCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect area = contentView()->bounds();
    qualityNameLabel_->sizeToFit();
    qualityNameLabel_->setCenter({area.midX(), area.midY()});
    const double inset = appearenceStyle_ == 0 ? 14 : 64;
    const double width = std::max(area.size.width - 2 * inset, 0.0);
    aboveSeperator_->setFrame({inset, 0, width, kQualityLineWidth});
    belowSeperator_->setFrame({inset, area.size.height - kQualityLineWidth, width, kQualityLineWidth});
}
