#pragma once
#include <optional>
#include <string>

#include "platform/ui/TextView.h"

// The input text view of the reply page and the chat tool bar: a text view
// with a placeholder shown while it is empty. showPlaceholder follows typing
// only (the text-did-change notification), not text set from code.
class PXTextView : public ui::TextView {
public:
    explicit PXTextView(const ui::Rect& frame = {});
    ~PXTextView() override;

    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    bool showPlaceholder() const { return showPlaceholder_; }
    void setShowPlaceholder(bool show);
    // The placeholder text of the last drawing pass, when one was drawn.
    const std::optional<std::string>& drawnPlaceholder() const { return drawnPlaceholder_; }

    // A thin caret (1 design point wide, 14 high) standing on the bottom of
    // the line that holds the position (characters from the start).
    ui::Rect caretRectForPosition(size_t position) const;

    void drawRect(const ui::Rect& rect) override;

private:
    void contentChanged();

    std::optional<std::string> placeholder_;
    bool showPlaceholder_ = true;
    std::optional<std::string> drawnPlaceholder_;
};
