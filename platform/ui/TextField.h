#pragma once
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextBuffer.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/TextStyle.h"

namespace ui {

constexpr const char* kUITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
constexpr const char* kUITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
constexpr const char* kUITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// One line of editable text. A tap starts editing (it becomes the first
// responder, the keyboard rises); the keyboard's keys are the typing calls
// below, which ask the delegate first and send EditingChanged. Setting text
// from code asks no one and sends nothing.
class TextField : public Control, public TextInputTraits {
public:
    TextField();
    explicit TextField(const Rect& frame);

    const std::string& text() const { return buffer_.text(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& text) { placeholder_ = text; }
    const Font& font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style) { borderStyle_ = style; }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view, TextFieldViewMode mode = TextFieldViewMode::Always);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view, TextFieldViewMode mode = TextFieldViewMode::Always);

    // Non-owning; the delegate outlives the field or clears itself.
    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    bool isEditing() const { return editing_; }
    TextRange selectedRange() const { return buffer_.selection(); }
    void setSelectedRange(TextRange range) { buffer_.select(range); }
    const std::optional<TextRange>& markedTextRange() const { return buffer_.markedRange(); }

    // ---- the keyboard; each returns whether the text changed
    bool insertText(const std::string& text);
    bool deleteBackward();
    // Input-method composition: shows the composing text, then commits it.
    void setMarkedText(const std::string& text, TextRange selectedWithin);
    void unmarkText();
    // The return key: asks the delegate, then sends EditingDidEndOnExit.
    // A disabled key (no text while enablesReturnKeyAutomatically) does nothing.
    void pressReturn();
    bool isReturnKeyEnabled() const { return returnKeyEnabledFor(text()); }
    // The clear button.
    bool clear();

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void describe(std::vector<std::string>& words) const override;
    void drawContent(GraphicsContext& context) const override;

protected:
    void endTracking(const Touch& touch) override;

private:
    bool change(TextRange range, const std::string& replacement);
    void textChanged();
    void replaceSideView(std::shared_ptr<View>& slot, std::shared_ptr<View> view);

    TextBuffer buffer_;
    std::string placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool secure_ = false;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    TextFieldDelegate* delegate_ = nullptr;
    bool editing_ = false;
};

}  // namespace ui
