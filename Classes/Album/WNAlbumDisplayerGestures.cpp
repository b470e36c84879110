// The album browser's gestures: the pinch between embedded and full screen,
// the comment panel (button, tap, and the drag from the last image), and
// the long press that saves the shown image to the photo library.
#include <algorithm>
#include <cmath>

#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SavedPhotosAlbum.h"
#include "platform/ui/Screen.h"

namespace {

// Shared by every browser, touched on the main thread only.
int gPanLock = WNAlbumDisplayerController::kPanNone;

}  // namespace

int WNAlbumDisplayerController::panLock() { return gPanLock; }

void WNAlbumDisplayerController::addGestureRecognizers() {
    auto& page = view();
    page->addGestureRecognizer(std::make_shared<ui::PinchGestureRecognizer>(
        [this](ui::GestureRecognizer& pinch) { handlePinchGesture(pinch); }));
    auto pan = std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer& g) { handlePanGesture(g); });
    pan->setCancelsTouchesInView(true);
    pan->setDelegate(this);
    page->addGestureRecognizer(pan);
    auto press =
        std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) { longPressAction(g); });
    press->setMinimumPressDuration(kLongPressDuration);
    page->addGestureRecognizer(press);
}

// ---- pinch

void WNAlbumDisplayerController::handlePinchGesture(ui::GestureRecognizer& recognizer) {
    auto& pinch = static_cast<ui::PinchGestureRecognizer&>(recognizer);
    if (isIndependent || isDisplaying_ || pinch.state() != ui::GestureState::Ended) return;
    if (isFullScreen && pinch.scale() < 1) {
        isFullScreen = false;
        updateDisplayerMode();
    } else if (!isFullScreen && pinch.scale() > 1) {
        isFullScreen = true;
        updateDisplayerMode();
    }
}

// ---- the comment panel

void WNAlbumDisplayerController::setPanelShown(bool shown) {
    isDisplaying_ = shown;
    displayer()->setScrollEnable(!shown);
    contentLabel()->setUserInteractionEnabled(!shown);
    updateLayoutNow();
}

void WNAlbumDisplayerController::showCommentAnimation() {
    setPanelShown(true);
    auto background = backgroundView();
    auto page = view();
    ui::View::animate(kAnimationDuration, [background, page] {
        background->setAlpha(1);
        page->layoutIfNeeded();
    });
}

void WNAlbumDisplayerController::hideCommentAnimation() {
    setPanelShown(false);
    // Copy menus and the comment keyboard close with the panel.
    foundation::NotificationCenter::defaultCenter().post(kUINotificationForHideCopy);
    auto background = backgroundView();
    auto page = view();
    ui::View::animate(kAnimationDuration, [background, page] {
        background->setAlpha(0);
        page->layoutIfNeeded();
    });
}

bool WNAlbumDisplayerController::gestureRecognizerShouldBegin(ui::GestureRecognizer&) {
    if (!isFullScreen) return false;
    return isDisplaying_ || displayer()->currentPage() + 1 == static_cast<int>(imageList_.size());
}

bool WNAlbumDisplayerController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                                                ui::GestureRecognizer&) {
    displayer()->setScrollEnable(!isDisplaying_);
    return true;
}

void WNAlbumDisplayerController::handlePanGesture(ui::GestureRecognizer& recognizer) {
    auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
    switch (pan.state()) {
        case ui::GestureState::Began: {
            if (gPanLock != kPanNone) return;
            ui::Point speed = pan.velocityInView(pan.view());
            if (std::fabs(speed.y) < std::fabs(speed.x)) {
                gPanLock = kPanHorizontal;
                handlePanGestureMove(pan);
            } else {
                gPanLock = kPanVertical;
            }
            return;
        }
        case ui::GestureState::Changed:
            if (gPanLock == kPanHorizontal) handlePanGestureMove(pan);
            return;
        case ui::GestureState::Ended:
        case ui::GestureState::Cancelled:
        case ui::GestureState::Failed:
            if (gPanLock == kPanHorizontal) handlePanGestureEnd(pan);
            gPanLock = kPanNone;
            return;
        default: return;
    }
}

ui::Rect WNAlbumDisplayerController::reviseCommentFrame(ui::Rect frame) const {
    const double width = viewIfLoaded()->bounds().size.width;
    frame.origin.x = std::clamp(frame.origin.x, width - frame.size.width, width);
    return frame;
}

void WNAlbumDisplayerController::handlePanGestureMove(ui::PanGestureRecognizer& pan) {
    const double dx = pan.translationInView(view().get()).x;
    pan.setTranslation({0, 0}, view().get());
    auto& panel = commentVC()->view();
    ui::Rect frame = panel->frame();
    frame.origin.x += dx;
    panel->setFrame(reviseCommentFrame(frame));
}

void WNAlbumDisplayerController::handlePanGestureEnd(ui::PanGestureRecognizer& pan) {
    const ui::Rect frame = commentVC()->view()->frame();
    const double projected = frame.origin.x + pan.velocityInView(view().get()).x;
    const bool shown = projected <= view()->bounds().size.width - frame.size.width * 0.5;
    setPanelShown(shown);
    auto background = backgroundView();
    auto page = view();
    ui::View::animate(kAnimationDuration, [background, page, shown] {
        background->setAlpha(shown ? 1 : 0);
        page->layoutIfNeeded();
    });
}

// ---- saving the shown image

void WNAlbumDisplayerController::showAlert(const std::string& title, const std::string& message,
                                           const std::string& cancel, const std::vector<std::string>& others, int tag) {
    auto alert = std::make_shared<ui::AlertView>(title, message, this, cancel, others);
    alert->setTag(tag);
    if (tag == kSaveAlertTag) saveAlertView_ = alert;
    alert->show();
}

void WNAlbumDisplayerController::longPressAction(ui::GestureRecognizer&) {
    if (!isFullScreen || saveAlertView_) return;
    showAlert(kSaveQuestion, "", "取消", {"保存"}, kSaveAlertTag);
}

void WNAlbumDisplayerController::alertViewClickedButton(ui::AlertView& alert, int buttonIndex) {
    if (alert.tag() == kSaveAlertTag && buttonIndex == 1) {
        auto current = displayer()->currentImage();
        auto image = current ? current->image() : nullptr;
        // A page whose picture has not come shows the placeholder: nothing to save.
        if (!image || image == ui::Image::named(kPlaceholderImage)) {
            showAlert(kSaveResultTitle, kEmptyImage, "确定", {}, 0);
            return;
        }
        saveImageToPhotos(image);
    }
    saveAlertView_.reset();
}

void WNAlbumDisplayerController::saveImageToPhotos(const std::shared_ptr<ui::Image>& image) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::SavedPhotosAlbum::writeImage(image, [weak](const std::string& error) {
        if (auto page = std::static_pointer_cast<WNAlbumDisplayerController>(weak.lock()))
            page->imageDidFinishSaving(error);
    });
}

void WNAlbumDisplayerController::imageDidFinishSaving(const std::string& error) {
    showAlert(kSaveResultTitle, error.empty() ? kSaveSucceeded : kSaveFailed, "确定", {}, 0);
}
