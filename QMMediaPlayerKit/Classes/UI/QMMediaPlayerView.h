#pragma once
#include <memory>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDisplay.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerGestureDelegate.h"
#include "platform/ui/View.h"

class QMMediaPlayer;
class QMMediaPlayerGesture;
class QMMediaPlayerOverlayView;
class QMMediaPlayerViewDelegate;

// The view the picture is drawn in. It passes one finger's swipes over the
// picture to its touch tracker while the player can be moved, turns vertical
// steps into system volume steps and forwards every step to the page.
class QMMediaPlayerView : public ui::View, public QMMediaPlayerGestureDelegate, public QMMediaPlayerDisplay {
public:
    // Volume change of one vertical swipe step.
    static constexpr float kVolumeStep = 0.025f;
    // Touches that begin this close to the top or bottom edge are not swipes.
    static constexpr double kEdgeMargin = 5;

    explicit QMMediaPlayerView(const ui::Rect& frame = {});
    ~QMMediaPlayerView() override;

    // Called by the player object once its video player can be shown.
    void prepareToDisplay() override;

    // 0 fit keeping the aspect, 1 fill keeping the aspect, 2 stretch; others fit.
    int videoFillMode() const { return videoFillMode_; }
    void setVideoFillMode(int mode) { videoFillMode_ = mode; }
    std::shared_ptr<QMMediaPlayer> player() const { return player_.lock(); }
    void setPlayer(const std::shared_ptr<QMMediaPlayer>& player) override { player_ = player; }
    const std::shared_ptr<QMMediaPlayerGesture>& gesture() const { return gesture_; }
    void setGesture(std::shared_ptr<QMMediaPlayerGesture> gesture) { gesture_ = std::move(gesture); }
    std::shared_ptr<QMMediaPlayerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<QMMediaPlayerViewDelegate>& delegate) { delegate_ = delegate; }
    bool shouldNotResponseGesture() const { return shouldNotResponseGesture_; }
    void setShouldNotResponseGesture(bool on) { shouldNotResponseGesture_ = on; }
    QMMediaPlayerOverlayView& videoLayerView() { return *videoLayerView_; }

    void updateConstraints() override;
    void touchesBegan(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchList& touches, const ui::Event& event) override;
    std::string className() const override { return "QMMediaPlayerView"; }

    void moveScheduleWithType(unsigned direction, float screenPercent) override;
    void moveVolumeWithType(unsigned direction) override;
    void gestureDidEndMoved() override;

private:
    bool playerCanMove() const;
    // The tracker reports to this view, which is shared only after construction.
    void attachTrackerDelegate();

    std::shared_ptr<QMMediaPlayerOverlayView> videoLayerView_;
    std::shared_ptr<QMMediaPlayerGesture> gesture_;
    std::weak_ptr<QMMediaPlayer> player_;
    std::weak_ptr<QMMediaPlayerViewDelegate> delegate_;
    int videoFillMode_ = 0;
    bool shouldNotResponseGesture_ = false;
};
