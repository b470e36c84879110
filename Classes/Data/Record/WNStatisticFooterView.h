#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Button;
}
class WNStatisticFooterView;

class WNStatisticFooterViewDelegate {
public:
    virtual ~WNStatisticFooterViewDelegate() = default;
    // The user pressed the footer; openState is the state it now shows.
    virtual void footerViewMoreButtonClickWithFooterView(WNStatisticFooterView& footer, bool openState) {}
};

// Under a long record list: "展开更多" shows the whole list, "收起更多"
// folds it back to its first rows. The open state is the button's selected
// flag; a press flips it and reports the new state, and the owner keeps the
// lasting state (a new footer is made on every reload).
class WNStatisticFooterView : public ui::View {
public:
    static constexpr const char* kOpenTitle = "展开更多";
    static constexpr const char* kCloseTitle = "收起更多";

    WNStatisticFooterView();

    void setDelegate(const std::shared_ptr<WNStatisticFooterViewDelegate>& delegate) { delegate_ = delegate; }
    void setIsOpenState(bool open);
    bool isOpenState() const;
    const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<ui::View>& topView() const { return topView_; }

    void layoutSubviews() override;
    std::string className() const override { return "WNStatisticFooterView"; }

private:
    void moreButtonDidClick();

    std::shared_ptr<ui::View> topView_;
    std::weak_ptr<WNStatisticFooterViewDelegate> delegate_;
    std::shared_ptr<ui::Button> moreButton_;
};
