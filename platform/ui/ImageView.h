#pragma once
#include <memory>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

// Shows an image, or cycles through animation images on the process clock.
// Image views take no touches unless told to.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Sized to the image.
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    // The image on screen now: the animation frame, the highlighted or the plain one.
    std::shared_ptr<Image> displayedImage() const;

    const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images) { animationImages_ = std::move(images); }
    // Seconds per cycle; 0 means 1/30 s a frame.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    // Cycles to run; 0 means for ever.
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // Index into animationImages shown now, or -1 when not animating.
    int currentAnimationFrame() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void describe(std::vector<std::string>& words) const override;
    void drawContent(GraphicsContext& context) const override;

    // The address an image loader is filling this view from; an answer for
    // any other address comes too late and is dropped.
    const std::string& imageURL() const { return imageURL_; }
    void setImageURL(std::string url) { imageURL_ = std::move(url); }

private:
    double cycleSeconds() const;

    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<Image>> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;  // process clock, seconds
    std::string imageURL_;
};

}  // namespace ui
