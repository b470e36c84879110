#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaSessionVolume.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerGesture.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewDelegate.h"
#include "platform/av/PlayerLayer.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace {

const char* videoGravityOf(int fillMode) {
    switch (fillMode) {
        case 1: return "AVLayerVideoGravityResizeAspectFill";
        case 2: return "AVLayerVideoGravityResize";
        default: return "AVLayerVideoGravityResizeAspect";
    }
}

}  // namespace

QMMediaPlayerView::QMMediaPlayerView(const ui::Rect& frame)
    : ui::View(frame),
      videoLayerView_(std::make_shared<QMMediaPlayerOverlayView>()),
      gesture_(std::make_shared<QMMediaPlayerGesture>()) {
    setBackgroundColor(ui::Color::blackColor());
    setClipsToBounds(true);
    addSubview(videoLayerView_);
    gesture_->setParentView(this);
    QMMediaSessionVolume::sharedVolume().setShouldMute(false);
}

QMMediaPlayerView::~QMMediaPlayerView() = default;

void QMMediaPlayerView::updateConstraints() {
    auto self = shared_from_this();
    videoLayerView_->remakeConstraints([&self](ui::ConstraintMaker& make) { make.edges().equalTo(self); });
}

void QMMediaPlayerView::prepareToDisplay() {
    auto player = player_.lock();
    auto videoPlayer = player ? player->videoPlayer() : nullptr;
    if (!videoPlayer) return;
    videoLayerView_->setPlayer(videoPlayer);
    videoLayerView_->playerLayer().videoGravity = videoGravityOf(videoFillMode_);
    videoLayerView_->setNeedsDisplay();
}

bool QMMediaPlayerView::playerCanMove() const {
    auto player = player_.lock();
    return player && player->canMoveProgress();
}

void QMMediaPlayerView::attachTrackerDelegate() {
    if (gesture_->delegate()) return;
    gesture_->setDelegate(std::static_pointer_cast<QMMediaPlayerView>(shared_from_this()));
}

void QMMediaPlayerView::touchesBegan(const ui::TouchList& touches, const ui::Event& event) {
    if (event.allTouches().empty()) return;
    const double y = event.allTouches().front()->locationInView(this).y;
    const bool awayFromEdges = y > kEdgeMargin && y < bounds().size.height - kEdgeMargin;
    if (!awayFromEdges || !playerCanMove()) return;
    attachTrackerDelegate();
    gesture_->mediaPlayerViewTouchesBegan(touches, event);
}

void QMMediaPlayerView::touchesMoved(const ui::TouchList& touches, const ui::Event& event) {
    if (playerCanMove()) gesture_->mediaPlayerViewTouchesMoved(touches, event);
}

void QMMediaPlayerView::touchesEnded(const ui::TouchList&, const ui::Event&) {
    if (playerCanMove()) gesture_->mediaPlayerViewTouchesEnded();
}

void QMMediaPlayerView::touchesCancelled(const ui::TouchList&, const ui::Event&) {
    if (playerCanMove()) gesture_->mediaPlayerViewTouchesEnded();
}

void QMMediaPlayerView::moveScheduleWithType(unsigned direction, float screenPercent) {
    if (shouldNotResponseGesture_) return;
    if (auto delegate = delegate_.lock())
        delegate->mediaPlayerViewMoveScheduleWithType(*this, direction, screenPercent);
}

void QMMediaPlayerView::moveVolumeWithType(unsigned direction) {
    if (shouldNotResponseGesture_) return;
    auto& volume = QMMediaSessionVolume::sharedVolume();
    const float step = direction == 0 ? kVolumeStep : -kVolumeStep;
    volume.setVolume(std::clamp(volume.volume() + step, 0.0f, 1.0f));
    if (auto delegate = delegate_.lock()) delegate->mediaPlayerViewMoveVolumeWithType(*this, direction);
}

void QMMediaPlayerView::gestureDidEndMoved() {
    if (shouldNotResponseGesture_) return;
    if (auto delegate = delegate_.lock()) delegate->mediaPlayerViewGestureDidEndMoved();
}
