#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
}  // namespace ui
struct NewsRichVideo;
class WNAutoPlayButtonView;

// The host of a cover: starts the video the cover stands for.
class WNAutoPlayButtonViewDelegate {
public:
    virtual ~WNAutoPlayButtonViewDelegate() = default;
    virtual void autoplayButtonDidClick(WNAutoPlayButtonView& cover) {}
};

// The cover of a video that has not started: its picture under a dark veil
// and a large play button; a tap on the button asks the host to play.
class WNAutoPlayButtonView : public ui::View {
public:
    static std::shared_ptr<WNAutoPlayButtonView> buttonWithDelegate(
        const std::shared_ptr<WNAutoPlayButtonViewDelegate>& delegate);

    WNAutoPlayButtonView();
    ~WNAutoPlayButtonView() override;

    // Keeps the video, takes its id as the tag and loads its picture.
    void setVideo(std::shared_ptr<NewsRichVideo> video);
    const std::shared_ptr<NewsRichVideo>& video() const { return video_; }
    // The veil's alpha: the cover itself stays opaque.
    void setAlpha(double alpha);
    void autoPlayBtnClick();

    std::shared_ptr<WNAutoPlayButtonViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WNAutoPlayButtonViewDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::View>& frontView() const { return frontView_; }
    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> frontView_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<NewsRichVideo> video_;
    std::weak_ptr<WNAutoPlayButtonViewDelegate> delegate_;
};
