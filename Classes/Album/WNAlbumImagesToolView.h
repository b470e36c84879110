#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
}
class News;
class WNCommentButton;

// What the album browser hears from its tool bar; both optional.
class WNAlbumImagesToolDelegate {
public:
    virtual ~WNAlbumImagesToolDelegate() = default;
    virtual void commentAction() {}
    virtual void shareAction() {}
};

// The full-screen album browser's bar of three buttons, from the left:
// comment (with the count badge), share and collect. Comment and share go to
// the browser; collect stores the album as a favourite itself: the button
// flips at once and flips back when the store refuses the save.
class WNAlbumImagesToolView : public ui::View {
public:
    static constexpr double kButtonWidth = 40;  // of 1024
    static constexpr double kButtonGap = 45;    // of 1024
    static constexpr double kImageInset = 10;   // points
    static constexpr const char* kCollectedTip = "收藏图集成功";
    static constexpr const char* kCollectFailedTip = "收藏图集失败";
    static constexpr const char* kUncollectedTip = "取消收藏图集成功";
    static constexpr const char* kUncollectFailedTip = "取消收藏图集失败";

    WNAlbumImagesToolView();

    // Not owned: the browser owns the bar.
    WNAlbumImagesToolDelegate* actionDelegate = nullptr;

    // The collect button shows whether the album is a favourite.
    void setAlbum(std::shared_ptr<News> album);
    const std::shared_ptr<News>& album() const { return album_; }
    const std::shared_ptr<WNCommentButton>& commentButton() const { return commentButton_; }
    const std::shared_ptr<ui::Button>& collectButton() const { return collectButton_; }
    const std::shared_ptr<ui::Button>& shareButton() const { return shareButton_; }

    void commentAction();
    void shareAction();
    void collectAction(ui::Button& button);
    void layoutSubviews() override;
    std::string className() const override { return "WNAlbumImagesToolView"; }

private:
    void collectSaved(bool nowCollected, bool success);
    void showTip(const char* text);

    std::shared_ptr<News> album_;
    std::shared_ptr<WNCommentButton> commentButton_;
    std::shared_ptr<ui::Button> collectButton_;
    std::shared_ptr<ui::Button> shareButton_;
};
