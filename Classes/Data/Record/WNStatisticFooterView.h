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
// folds it back to its first rows. The owner tells it which state to show
// and keeps the state; a press reports the other state.
class WNStatisticFooterView : public ui::View {
public:
    static constexpr const char* kOpenTitle = "展开更多";
    static constexpr const char* kCloseTitle = "收起更多";

    WNStatisticFooterView();

    void setDelegate(const std::shared_ptr<WNStatisticFooterViewDelegate>& delegate) { delegate_ = delegate; }
    void setIsOpenState(bool open);
    bool isOpenState() const { return isOpen_; }
    const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }

    void layoutSubviews() override;
    std::string className() const override { return "WNStatisticFooterView"; }

private:
    void moreButtonDidClick();

    bool isOpen_ = false;
    std::weak_ptr<WNStatisticFooterViewDelegate> delegate_;
    std::shared_ptr<ui::Button> moreButton_;
};
