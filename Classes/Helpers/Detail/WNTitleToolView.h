#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Event;
}  // namespace ui
class WNCommentButton;
class WNTitleMoreView;
class WNTitleToolView;

class WNTitleToolViewDelegate {
public:
    virtual ~WNTitleToolViewDelegate() = default;
    virtual void titleToolCommentAction() {}
    // Hosts toggle their more pop-over here.
    virtual void titleToolMoreAction(WNTitleToolView& toolView) {}
};

// The toolbar beside a detail's title: a comment button with its count, a
// divider and the more button. A touch anywhere outside the open pop-over
// closes it.
class WNTitleToolView : public ui::View {
public:
    WNTitleToolView();
    ~WNTitleToolView() override;

    static ui::Size viewSize();
    void setCommentCount(long count);
    // The middle of the more button's bottom edge, in this view's coordinates.
    ui::Point moreButtonBottom() const;
    void commentButtonAction();
    void moreButtonAction();
    void layoutSubviews() override;

    std::weak_ptr<WNTitleToolViewDelegate> delegate;
    std::weak_ptr<WNTitleMoreView> moreView;
    std::shared_ptr<WNCommentButton> commentButton() const { return commentButton_.lock(); }
    std::shared_ptr<ui::Button> moreButton() const { return moreButton_.lock(); }
    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }

private:
    void notificationTouchEvent(const ui::Event& event);

    std::weak_ptr<WNCommentButton> commentButton_;
    std::weak_ptr<ui::View> lineView_;
    std::weak_ptr<ui::Button> moreButton_;
};
