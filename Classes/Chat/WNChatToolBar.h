#pragma once
#include <memory>
#include <string>

#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/View.h"

class PXTextView;
class WNChatToolBar;
namespace ui {
class Button;
}

class WNChatToolBarDelegate {
public:
    virtual ~WNChatToolBarDelegate() = default;
    virtual void toolBarSendMessage(WNChatToolBar& toolBar, const std::string& text) {}
};

// The chat pane's input bar: a one-line input whose return key sends (and
// stays disabled while the input is empty), and
// the quick-phrase button beside it. A line holds at most 50 UTF-16 units:
// typing at the end stops there, an insertion or paste elsewhere is let
// through and the tail cut at the next selection change.
class WNChatToolBar : public ui::View, public ui::TextViewDelegate {
public:
    static constexpr size_t kMaxUnits = 50;

    explicit WNChatToolBar(const ui::Rect& frame = {});

    const std::shared_ptr<PXTextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Button>& phraseItem() const { return phraseItem_; }
    std::weak_ptr<WNChatToolBarDelegate> delegate;

    void hideKeyboard();
    bool checkNetworkStatus();
    void sendAction();

    // ui::TextViewDelegate
    bool textViewShouldChangeText(ui::TextView& view, ui::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& view) override;
    void textViewDidChangeSelection(ui::TextView& view) override;
    void layoutSubviews() override;
    std::string className() const override { return "WNChatToolBar"; }

private:
    std::shared_ptr<PXTextView> textView_;
    std::shared_ptr<ui::Button> phraseItem_;
    std::shared_ptr<ui::View> separatorView_;
};
