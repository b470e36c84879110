#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerHeadView.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPickerLook.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kHeadSideInset = 14;
constexpr double kHeadLineWidth = 0.5;

}  // namespace

QMMediaEpisodePickerHeadView::QMMediaEpisodePickerHeadView(const ui::Rect& frame)
    : ui::View(frame),
      dateLabel_(std::make_shared<ui::Label>()),
      aboveSeperator_(QMMediaMakeSeparatorLine()),
      belowSeperator_(QMMediaMakeSeparatorLine()) {
    setBackgroundColor(ui::Color::clearColor());
    dateLabel_->setTextAlignment(ui::TextAlignment::Center);
    dateLabel_->setFont(ui::Font::systemFont(9));
    dateLabel_->setTextColor(QMMediaPlayerUtilities::colorWithHTMLColorMark("999999"));
    aboveSeperator_->setHidden(true);
    addSubview(dateLabel_);
    addSubview(aboveSeperator_);
    addSubview(belowSeperator_);
}

void QMMediaEpisodePickerHeadView::updateDateLabelWith(const std::string& text) { dateLabel_->setText(text); }

void QMMediaEpisodePickerHeadView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double width = std::max(bounds().size.width - 2 * kHeadSideInset, 0.0);
    dateLabel_->setFrame({kHeadSideInset, 0, width, kHeight});
    aboveSeperator_->setFrame({kHeadSideInset, 0, width, kHeadLineWidth});
    belowSeperator_->setFrame({kHeadSideInset, bounds().size.height - kHeadLineWidth, width, kHeadLineWidth});
}
