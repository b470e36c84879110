// Pan gestures that pages pass to the paging container, so content that
// absorbs horizontal drags can still switch pages.
#include <algorithm>
#include <cmath>

#include "Classes/Helpers/PXMagicView/PXContentView.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace {

// One direction for every container of the process: only one forwarded pan
// runs at a time.
enum class PanDirection { Undecided, Vertical, Horizontal };
PanDirection gPanDirection = PanDirection::Undecided;

}  // namespace

void PXMagicView::handlePanGesture(ui::PanGestureRecognizer& recognizer) {
    auto keep = weak_from_this().lock();
    switch (recognizer.state()) {
        case ui::GestureState::Began:
            if (gPanDirection != PanDirection::Undecided) break;
            {
                ui::Point velocity = recognizer.velocityInView(recognizer.view());
                bool horizontal = std::fabs(velocity.y) < std::fabs(velocity.x);
                gPanDirection = horizontal ? PanDirection::Horizontal : PanDirection::Vertical;
                if (horizontal) panMove(recognizer);
            }
            break;
        case ui::GestureState::Changed:
            if (gPanDirection == PanDirection::Horizontal) panMove(recognizer);
            break;
        case ui::GestureState::Ended:
        case ui::GestureState::Cancelled:
        case ui::GestureState::Failed:
            if (gPanDirection == PanDirection::Horizontal) panEnd(recognizer);
            gPanDirection = PanDirection::Undecided;
            break;
        default: break;
    }
}

void PXMagicView::panMove(ui::PanGestureRecognizer& recognizer) {
    isPanValid_ = true;
    double translation = recognizer.translationInView(contentView_.get()).x;
    recognizer.setTranslation({0, 0}, contentView_.get());
    ui::Point offset = contentView_->contentOffset();
    double limit = std::max(contentView_->contentSize().width - pageWidth(), 0.0);
    offset.x = std::clamp(offset.x - translation, 0.0, limit);
    contentView_->setContentOffset(offset);
}

void PXMagicView::panEnd(ui::PanGestureRecognizer& recognizer) {
    isPanValid_ = false;
    double velocity = recognizer.velocityInView(contentView_.get()).x;
    if (std::fabs(velocity) > pageWidth()) {
        autoSwitchToNext(velocity < 0);
        return;
    }
    double width = pageWidth();
    double nearest = std::nearbyint(contentView_->contentOffset().x / width);  // ties to even
    double last = std::max(static_cast<double>(catNames_.size()) - 1, 0.0);
    contentView_->setContentOffset({width * std::min(nearest, last), contentView_->contentOffset().y}, true);
}

void PXMagicView::autoSwitchToNext(bool next) {
    double width = pageWidth();
    double ratio = contentView_->contentOffset().x / width;
    long target = next ? static_cast<long>(ratio) + 1 : static_cast<long>(std::ceil(ratio)) - 1;
    target = std::min(target, static_cast<long>(catNames_.size()) - 1);
    target = std::max(target, 0L);
    ui::View::animate(kPanSwitchDuration, [this, width, target] {
        contentView_->setContentOffset({width * target, contentView_->contentOffset().y});
    });
}
