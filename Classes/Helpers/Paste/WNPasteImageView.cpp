#include "Classes/Helpers/Paste/WNPasteImageView.h"

#include "Classes/Helpers/Paste/EditMenu.h"
#include "Classes/Helpers/Paste/WNPasteMenu.h"

WNPasteImageView::WNPasteImageView(const ui::Rect& frame) : ui::ImageView(frame) { attachTapHandler(); }

WNPasteImageView::~WNPasteImageView() { EditMenu::shared().responderDidResign(this); }

void WNPasteImageView::attachTapHandler() {
    setUserInteractionEnabled(true);
    WNPasteMenu::attachTapHandler(*this);
}

void WNPasteImageView::handleTap() { WNPasteMenu::handleTap(*this); }

bool WNPasteImageView::resignFirstResponder() {
    bool resigned = ui::ImageView::resignFirstResponder();
    if (resigned) EditMenu::shared().responderDidResign(this);
    return resigned;
}
