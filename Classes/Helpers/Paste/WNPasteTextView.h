#pragma once
#include <optional>
#include <string>

#include "Classes/Helpers/Paste/EditActionResponder.h"
#include "platform/ui/TextView.h"

// A text view with a long-press edit menu; while empty it offers only paste.
class WNPasteTextView : public ui::TextView, public EditActionResponder {
public:
    explicit WNPasteTextView(const ui::Rect& frame = {});
    ~WNPasteTextView() override;

    void attachTapHandler();
    void handleTap();
    static std::optional<std::string> getPasteboardString();

    bool canPerformAction(EditAction action) const override;
    void performAction(EditAction action) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
};
