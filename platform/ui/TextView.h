#pragma once
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/TextBuffer.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/View.h"

namespace ui {

constexpr const char* kUITextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
constexpr const char* kUITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
constexpr const char* kUITextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// Multi-line text, editable unless told otherwise. A tap starts editing;
// the keyboard's keys are the typing calls, which ask the delegate first (the
// return key types a line break, unless it is disabled). Setting text from code asks no one. The
// text is inset by textContainerInset plus kLineFragmentPadding each side;
// contentSize is the height the whole text needs at the current width.
class TextView : public View, public TextInputTraits {
public:
    static constexpr double kLineFragmentPadding = 5;

    TextView();
    explicit TextView(const Rect& frame);

    const std::string& text() const { return buffer_.text(); }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    // Extra points between lines.
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double points) { lineSpacing_ = points; }
    const EdgeInsets& textContainerInset() const { return inset_; }
    void setTextContainerInset(const EdgeInsets& inset) { inset_ = inset; }
    TextViewDelegate* delegate() const { return delegate_; }
    // Non-owning; the delegate outlives the view or clears itself.
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    bool isEditing() const { return editing_; }
    TextRange selectedRange() const { return buffer_.selection(); }
    void setSelectedRange(TextRange range);
    const std::optional<TextRange>& markedTextRange() const { return buffer_.markedRange(); }
    Size contentSize() const;

    // ---- the keyboard; each returns whether the text changed
    bool insertText(const std::string& text);
    bool deleteBackward();
    void setMarkedText(const std::string& text, TextRange selectedWithin);
    void unmarkText() { buffer_.unmarkText(); }
    bool pressReturn() { return isReturnKeyEnabled() && insertText("\n"); }
    bool isReturnKeyEnabled() const { return returnKeyEnabledFor(text()); }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    Size sizeThatFits(Size size) const override;
    void describe(std::vector<std::string>& words) const override;
    void drawContent(GraphicsContext& context) const override;

private:
    bool change(TextRange range, const std::string& replacement);
    void textChanged();

    TextBuffer buffer_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    double lineSpacing_ = 0;
    EdgeInsets inset_{8, 0, 8, 0};
    TextViewDelegate* delegate_ = nullptr;
    bool editing_ = false;
};

}  // namespace ui
