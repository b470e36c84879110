#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/ui/View.h"

// An indeterminate ring spinner in the view's tint colour: the ring turns
// once every 4 s while its visible arc grows to three quarters and shrinks
// again every 1.5 s. The animations run on the process clock, so a drawing
// at any time shows where they are.
class QMMediaIndicatorView : public ui::View {
public:
    static constexpr const char* kRotationAnimationKey = "QMMediaIndicatorView.rotation";
    static constexpr const char* kStrokeAnimationKey = "QMMediaIndicatorView.stroke";
    static constexpr double kRotationPeriod = 4;
    static constexpr double kStrokePeriod = 1.5;

    // The ring's shape layer: a circle path stroked between strokeStart and
    // strokeEnd (parts of the whole turn), turned by rotation (radians).
    struct RingLayer : ui::Layer {
        double lineWidth = 1.5;
        double strokeStart = 0;
        double strokeEnd = 0;
        ui::Point pathCenter;
        double pathRadius = 0;
        // Running animations by key: when each began, in clock seconds.
        std::map<std::string, double> animationStarts;
    };
    struct RingState {
        double rotation = 0;
        double strokeStart = 0;
        double strokeEnd = 0;
    };

    explicit QMMediaIndicatorView(const ui::Rect& frame = {});
    ~QMMediaIndicatorView() override;

    void startAnimating();
    void stopAnimating();
    void setAnimating(bool animating);
    bool isAnimating() const { return isAnimating_; }
    // Restarts a running spinner: animations are lost in the background.
    void resetAnimations();
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    double lineWidth() const { return progressLayer_.lineWidth; }
    void setLineWidth(double width);
    const RingLayer& progressLayer() const { return progressLayer_; }
    ui::Color strokeColor() const { return tintColor(); }

    // Where the ring is at the clock's current time.
    RingState presentation() const;
    // The ease-in-ease-out curve of the stroke animations, 0..1 onto 0..1.
    static double easeInEaseOut(double progress);

    void layoutSubviews() override;
    void drawContent(ui::GraphicsContext& context) const override;
    std::string className() const override { return "QMMediaIndicatorView"; }

private:
    void updatePath();

    RingLayer progressLayer_;
    bool isAnimating_ = false;
    bool hidesWhenStopped_ = false;
    uint64_t becomeActiveObserver_ = 0;
};
