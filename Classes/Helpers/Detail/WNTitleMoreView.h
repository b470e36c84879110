#pragma once
#include <memory>

#include "NetworkService/Model/WNFavouriteRecord.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
}  // namespace ui

class WNTitleMoreViewDelegate {
public:
    virtual ~WNTitleMoreViewDelegate() = default;
    virtual void titleMoreViewShareBtnClick() = 0;
    // The record is now a favourite (true) or no longer one.
    virtual void titleMoreViewCollectBtnClick(bool collected) {}
};

// The small pop-over under a detail's more button: share, favourite and the
// detail text size. It grows out of the button and closes after each action.
class WNTitleMoreView : public ui::View {
public:
    static constexpr double kWidth = 185;
    static constexpr double kHeight = 67;
    static constexpr double kPointerHeight = 12;  // the buttons start below the bubble's pointer
    static constexpr double kAnimationDuration = 0.25;

    // type: the favourite kind of a news record, 0 news or 1 album.
    WNTitleMoreView(std::weak_ptr<WNFavouriteRecord> object, int type, std::weak_ptr<ui::View> showTipView);
    ~WNTitleMoreView() override;

    void showAnimationSourcePoine(ui::Point source, ui::View& container);
    void hideAnimationAfter(double delay);
    void shareBtnClick();
    void addFavourite(ui::Button& button);
    void changeFont(ui::Button& button);
    void layoutSubviews() override;

    std::weak_ptr<WNTitleMoreViewDelegate> delegate;
    std::shared_ptr<ui::Button> shareButton() const { return shareButton_.lock(); }
    std::shared_ptr<ui::Button> likeButton() const { return likeButton_.lock(); }
    std::shared_ptr<ui::Button> fontButton() const { return fontButton_.lock(); }

private:
    void buildContent();
    void notificationOfChangeFont();
    void showTip(const char* text);
    void favouriteSaved(WNFavouriteRecord::Kind kind, const std::string& id, bool adding, bool success);
    // The transform that folds the pop-over into its source point.
    ui::AffineTransform collapsedTransform() const;

    std::weak_ptr<WNFavouriteRecord> object_;
    int type_;
    std::weak_ptr<ui::View> showTipView_;
    std::weak_ptr<ui::ImageView> backgroundView_;
    std::weak_ptr<ui::Button> shareButton_, likeButton_, fontButton_;
    std::weak_ptr<ui::View> line1_, line2_;
    ui::AffineTransform shownTransform_;
};
