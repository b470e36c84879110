#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerCell.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPickerLook.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kSideInset = 14;
constexpr double kLineWidth = 0.5;

}  // namespace

QMMediaEpisodePickerCell::QMMediaEpisodePickerCell(long appearenceStyle, const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier),
      appearenceStyle_(appearenceStyle),
      videoNameLabel_(std::make_shared<ui::Label>()),
      durationLabel_(std::make_shared<ui::Label>()),
      belowSeperator_(QMMediaMakeSeparatorLine()) {
    const bool compact = appearenceStyle == 0;
    setBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    videoNameLabel_->setTextAlignment(ui::TextAlignment::Left);
    videoNameLabel_->setFont(ui::Font::systemFont(compact ? 12 : 15));
    videoNameLabel_->setTextColor(ui::Color::whiteColor());
    durationLabel_->setTextAlignment(ui::TextAlignment::Left);
    durationLabel_->setFont(ui::Font::systemFont(compact ? 9 : 12));
    durationLabel_->setTextColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("999999"));
    for (const auto& view :
         {std::shared_ptr<ui::View>(videoNameLabel_), std::shared_ptr<ui::View>(durationLabel_), belowSeperator_}) {
        contentView()->addSubview(view);
    }
}

void QMMediaEpisodePickerCell::setupWithItem(const std::vector<std::shared_ptr<QMMediaPlayRequest>>& items,
                                             const std::string& streamID, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || size_t(indexPath.row) >= items.size() || !items[indexPath.row]) return;
    const QMMediaPlayRequest& request = *items[indexPath.row];
    videoNameLabel_->setText(request.resourceName);
    videoNameLabel_->setTextColor(streamID == request.identifier
                                      ? QMMediaPlayerUtilities::colorWithHTMLColorMark("29c4c6")
                                      : ui::Color::whiteColor());
    durationLabel_->setText(request.duration);
}

void QMMediaEpisodePickerCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const bool compact = appearenceStyle_ == 0;
    const ui::Rect area = contentView()->bounds();
    const double width = std::max(area.size.width - 2 * kSideInset, 0.0);
    videoNameLabel_->setFrame({kSideInset, compact ? 17.0 : 25.0, width, compact ? 12.0 : 15.0});
    durationLabel_->setFrame({kSideInset, compact ? 37.0 : 50.0, width, compact ? 9.0 : 12.0});
    belowSeperator_->setFrame({kSideInset, area.size.height - kLineWidth, width, kLineWidth});
}
