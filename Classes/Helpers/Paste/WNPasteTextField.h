#pragma once
#include <optional>
#include <string>

#include "Classes/Helpers/Paste/EditActionResponder.h"
#include "platform/ui/TextField.h"

// A text field whose edit menu, while the field is empty, offers only paste.
// Its own editing menu serves; attachTapHandler adds the long press.
class WNPasteTextField : public ui::TextField, public EditActionResponder {
public:
    explicit WNPasteTextField(const ui::Rect& frame = {});
    ~WNPasteTextField() override;

    void attachTapHandler();
    void handleTap();
    static std::optional<std::string> getPasteboardString();

    bool canPerformAction(EditAction action) const override;
    void performAction(EditAction action) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
};
