#pragma once
#include <string>

#include "Classes/Helpers/Paste/EditActionResponder.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextView.h"

// Posted (any sender) to close every copy menu: pages post it when the
// player goes to or from full screen and when they disappear.
constexpr const char* kUINotificationForHideCopy = "kUINotificationForHideCopy";

// Copyable read-only text (descriptions, comments, captions): a text view
// that offers copy, select and select-all, never paste.
class WNPasteLabel : public ui::TextView, public EditActionResponder {
public:
    WNPasteLabel();
    explicit WNPasteLabel(const ui::Rect& frame);
    ~WNPasteLabel() override;

    // The size the text needs at this width, height unbounded.
    static ui::Size suitSizeWithContent(const std::string& text, double width, const ui::Font& font);
    ui::Size suitSizeWidthWidth(double width) const;

    // Not part of the label from the start: pages may add the long press.
    void attachTapHandler();
    void handleTap();
    static std::optional<std::string> getPasteboardString();

    bool isScrollEnabled() const { return scrollEnabled_; }
    const ui::EdgeInsets& contentInset() const { return contentInset_; }

    bool canPerformAction(EditAction action) const override;
    void performAction(EditAction action) override;
    bool canBecomeFirstResponder() const override { return true; }
    // Takes the menu's focus without starting to edit.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

private:
    void initNecessary();

    bool scrollEnabled_ = true;
    ui::EdgeInsets contentInset_;
};
