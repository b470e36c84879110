#pragma once
#include "Classes/Helpers/Paste/EditActionResponder.h"
#include "platform/ui/ImageView.h"

// An image view with a long-press edit menu offering copy. Copying an image
// does what the platform's image view does with it: nothing.
class WNPasteImageView : public ui::ImageView, public EditActionResponder {
public:
    explicit WNPasteImageView(const ui::Rect& frame = {});
    ~WNPasteImageView() override;

    void attachTapHandler();
    void handleTap();

    bool canPerformAction(EditAction action) const override { return action == EditAction::Copy; }
    void performAction(EditAction action) override {}
    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
};
