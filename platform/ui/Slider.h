#pragma once
#include <map>
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace ui {

// A thumb on a horizontal track between minimumValue and maximumValue. A
// touch that goes down on the thumb drags it: the value follows the finger
// along the track (in the slider's own coordinates, so a rotated slider
// works upright), sending ValueChanged on each move when continuous, else
// once on release.
class Slider : public Control {
public:
    static constexpr double kHeight = 31;
    static constexpr double kThumbSize = 31;
    static constexpr double kTrackHeight = 2;

    Slider();
    explicit Slider(const Rect& frame);

    double value() const { return value_; }
    // Clamped to the range; sends no event.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return minimum_; }
    void setMinimumValue(double value);
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double value);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    std::optional<Color> minimumTrackTintColor() const { return minimumTrackTint_; }
    void setMinimumTrackTintColor(std::optional<Color> color) { minimumTrackTint_ = color; }
    std::optional<Color> maximumTrackTintColor() const { return maximumTrackTint_; }
    void setMaximumTrackTintColor(std::optional<Color> color) { maximumTrackTint_ = color; }
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> color) { thumbTint_ = color; }
    void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;
    std::shared_ptr<Image> currentThumbImage() const { return thumbImageForState(state()); }
    void setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    void setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> minimumTrackImageForState(unsigned state) const;
    std::shared_ptr<Image> maximumTrackImageForState(unsigned state) const;

    // Geometry, in the slider's coordinates; subclasses change the track.
    virtual Rect trackRectForBounds(const Rect& bounds) const;
    virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& track, double value) const;

    // The track, the part up to the thumb in the minimum colour (the tint by
    // default) and the rest in the maximum colour (light grey by default),
    // or their images; then the thumb's image, or a white disc without one.
    void drawContent(GraphicsContext& context) const override;
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void describe(std::vector<std::string>& words) const override;

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;

private:
    Size thumbSize() const;
    // The value under a point, from the thumb's centre travel along the track.
    double valueAt(Point point) const;
    static std::shared_ptr<Image> find(const std::map<unsigned, std::shared_ptr<Image>>& images, unsigned state);

    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 1;
    bool continuous_ = true;
    bool dragging_ = false;
    // Where on the thumb the finger went down, so the thumb does not jump.
    double grabOffset_ = 0;
    std::optional<Color> minimumTrackTint_;
    std::optional<Color> maximumTrackTint_;
    std::optional<Color> thumbTint_;
    std::map<unsigned, std::shared_ptr<Image>> thumbImages_;
    std::map<unsigned, std::shared_ptr<Image>> minimumTrackImages_;
    std::map<unsigned, std::shared_ptr<Image>> maximumTrackImages_;
};

}  // namespace ui
